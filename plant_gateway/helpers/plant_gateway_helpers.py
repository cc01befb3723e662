"""Address-space helpers of the OPC UA gateway, its enumeration base class and its user manager.

Run as a program, it keeps the users file of the certificates folder:
    python -m plant_gateway_helpers add-user NAME [--folder CERTIFICATES-FOLDER]
reads the password from the terminal (or one line of the standard input) and stores a salted scrypt hash of it.
"""

import argparse
import contextlib
import datetime
import enum
import fcntl
import getpass
import hashlib
import hmac
import json
import logging
import os
import pathlib
import secrets
import stat
import sys
import tempfile

from asyncua import ua
from asyncua.crypto.permission_rules import User, UserRole

__all__ = ["UAEnum", "UserManager", "USERS_FILE", "UsersFileError", "enumeration_add", "object_create",
           "command_add_ex", "node_add_variables", "node_add_variable", "node_set_values", "node_set_status",
           "add_user", "read_users"]

NODE_ID_PREFIX = "VelmoraCNC."
NAMESPACE_INDEX = 2
LOCALE = "en-US"
USERS_FILE = "gw_node_users.json"
# The earliest instant an OPC UA DateTime can hold; earlier dates are written as this one.
UA_DATETIME_MIN = datetime.datetime(1601, 1, 1)

_SCRYPT = {"n": 2 ** 14, "r": 8, "p": 1}
_SCRYPT_KEY_LENGTH = 32
_SALT_BYTES = 16
_log = logging.getLogger("plant_gateway.helpers")


class UAEnum(enum.IntEnum):
    """An enumeration whose members are declared as (value, description)."""

    def __new__(cls, value, description):
        member = int.__new__(cls, value)
        member._value_ = value
        member.description = description
        return member

    @classmethod
    async def add_enum_properties(cls, ua_enum, idx):
        values = [ua.EnumValueType(Value=member.value, DisplayName=ua.LocalizedText(member.name),
                                   Description=ua.LocalizedText(member.description)) for member in cls]
        prop = await ua_enum.add_property(ua.NodeId(NamespaceIndex=idx), ua.QualifiedName("EnumValues", 0),
                                          ua.Variant(values, ua.VariantType.ExtensionObject),
                                          datatype=ua.NodeId(ua.ObjectIds.EnumValueType))
        await prop.write_value_rank(ua.ValueRank.OneDimension)
        await prop.write_array_dimensions([len(values)])
        return prop


def _node_id(name):
    return ua.NodeId(NODE_ID_PREFIX + name, NAMESPACE_INDEX)


def _text(text):
    return ua.LocalizedText(text, LOCALE)


async def _write_description(node, text):
    await node.write_attribute(ua.AttributeIds.Description, ua.DataValue(ua.Variant(_text(text))))


async def enumeration_add(idx, root_node, cls, description=None):
    node = await root_node.add_data_type(ua.NodeId(NamespaceIndex=idx), ua.QualifiedName(cls.__name__, idx))
    if description:
        await _write_description(node, description)
    await cls.add_enum_properties(node, idx)
    return node


async def object_create(nodeid, root_node, name, description):
    node = await root_node.add_object(nodeid, name)
    await _write_description(node, description)
    return node


def _argument(entry, any_node_id):
    name, datatype, description = entry
    argument = ua.Argument()
    argument.Name = name
    argument.Description = _text(description)
    argument.DataType = datatype if any_node_id and isinstance(datatype, ua.NodeId) else ua.NodeId(datatype, 0)
    argument.ValueRank = -1
    return argument


async def command_add_ex(root_node, method, name, description, iargs, oargs):
    node = await root_node.add_method(_node_id(name), ua.QualifiedName(name, NAMESPACE_INDEX), method,
                                      [_argument(a, True) for a in iargs], [_argument(a, False) for a in oargs])
    if description:
        await _write_description(node, description)


async def _add_variable(root_node, name, description, value, datatype, varianttype, writable):
    if not isinstance(datatype, ua.NodeId):
        datatype = ua.NodeId(datatype, 0)
    node = await root_node.add_variable(_node_id(name), ua.QualifiedName(name, NAMESPACE_INDEX),
                                        ua.Variant(value, varianttype), varianttype, datatype)
    if isinstance(value, list):
        await node.write_value_rank(ua.ValueRank.OneDimension)
        await node.write_array_dimensions([len(value)])
    await node.write_attribute(ua.AttributeIds.DisplayName, ua.DataValue(ua.Variant(_text(name))))
    await _write_description(node, description)
    if writable:
        await node.set_writable()
    return node


async def node_add_variables(root_node, dictionary):
    for key, entry in dictionary.items():
        entry["node"] = await _add_variable(root_node, key, entry["description"], entry["value"],
                                            entry["datatype"], entry["varianttype"], entry["writable"])
    return True


async def node_add_variable(root_node, name, description, value, datatype, varianttype, writable=False):
    return await _add_variable(root_node, name, description, value, datatype, varianttype, writable)


_INTEGER_TYPES = {ua.VariantType.Byte, ua.VariantType.SByte, ua.VariantType.Int16, ua.VariantType.UInt16,
                  ua.VariantType.Int32, ua.VariantType.UInt32}


def _to_integer(value):
    # JSON gives a whole number as int, but a value may arrive as 3.0: that is still the integer 3.
    if isinstance(value, float):
        if not value.is_integer():
            raise ValueError(f"{value!r} is not a whole number")
        return int(value)
    return int(value)


def _to_datetime(value):
    if not isinstance(value, datetime.datetime):
        raise TypeError(f"{value!r} is not a date-time")
    return max(value, UA_DATETIME_MIN)


_CONVERSIONS = {
    ua.VariantType.Boolean: bool,
    ua.VariantType.Double: float,
    ua.VariantType.String: str,
    ua.VariantType.DateTime: _to_datetime,
    **{vt: _to_integer for vt in _INTEGER_TYPES},
}


def _converted(value, varianttype):
    conversion = _CONVERSIONS.get(varianttype)
    if conversion is None:
        return value
    if isinstance(value, list):
        return [conversion(v) for v in value]
    return conversion(value)


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


async def _write_value(node, datavalue):
    """Writes a node's value straight into the server's address space when the node is the server's own (the
    service path checks a whole write request per value, which costs more than the value itself); through the
    node's session otherwise. A refused write raises either way."""
    aspace = getattr(getattr(getattr(node, "session", None), "iserver", None), "aspace", None)
    if aspace is None:
        await node.write_value(datavalue)
        return
    (await aspace.write_attribute_value(node.nodeid, ua.AttributeIds.Value, datavalue)).check()


async def node_set_values(dictionary, values):
    if not isinstance(dictionary, dict):
        raise TypeError(f"dictionary must be dict, not {type(dictionary).__name__}")
    for entry in dictionary.values():
        symbol = entry.get("symbol")
        if not symbol:
            continue
        value = getattr(values, symbol, None)
        node, varianttype = entry.get("node"), entry.get("varianttype")
        if value is None or node is None or varianttype is None:
            continue
        now = _now()
        await _write_value(node, ua.DataValue(ua.Variant(_converted(value, varianttype), varianttype),
                                              SourceTimestamp=now, ServerTimestamp=now))


async def node_set_status(dictionary, status, skip=("has_data",)):
    """Marks every variable of a table but those of the symbols in skip with status, keeping its initial value, so
    that no client takes an old value for a current one."""
    for entry in dictionary.values():
        node, varianttype = entry.get("node"), entry.get("varianttype")
        if node is None or varianttype is None or entry.get("symbol") in skip:
            continue
        now = _now()
        await _write_value(node, ua.DataValue(ua.Variant(entry["value"], varianttype),
                                              StatusCode=ua.StatusCode(status), SourceTimestamp=now,
                                              ServerTimestamp=now))


# ---------------------------------------------------------------------------------------------------------------------
# Users
# ---------------------------------------------------------------------------------------------------------------------


def _hash(password, salt, n, r, p):
    return hashlib.scrypt(password.encode("utf-8"), salt=salt, n=n, r=r, p=p, maxmem=64 * 1024 * 1024,
                          dklen=_SCRYPT_KEY_LENGTH)


class UsersFileError(Exception):
    """A users file that cannot be used; the text names the file and the reason."""

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")
        self.path, self.reason = str(path), reason


# A users file holds a few hashes; anything far larger is no users file.
_USERS_FILE_MAX_BYTES = 16 * 1024 * 1024
ADD_USER_HINT = "add a user with: python -m plant_gateway_helpers add-user NAME --folder FOLDER"


def read_users(path, missing_ok=True):
    """The users of a users file, by name. A missing file is an empty table when missing_ok; a file that cannot be
    read, is not a regular file, is no UTF-8 JSON or holds no object "users" raises UsersFileError."""
    path = pathlib.Path(path)
    try:
        info = path.stat()
    except FileNotFoundError:
        if missing_ok:
            return {}
        raise UsersFileError(path, "there is no such file; " + ADD_USER_HINT) from None
    except OSError as error:
        raise UsersFileError(path, f"it cannot be read ({error.strerror or error})") from None
    if not stat.S_ISREG(info.st_mode):
        raise UsersFileError(path, "it cannot be read: it is not a regular file")
    if info.st_size > _USERS_FILE_MAX_BYTES:
        raise UsersFileError(path, f"it cannot be read: larger than {_USERS_FILE_MAX_BYTES} bytes")
    try:
        with open(path, "rb") as f:
            data = f.read(_USERS_FILE_MAX_BYTES + 1)
    except OSError as error:
        raise UsersFileError(path, f"it cannot be read ({error.strerror or error})") from None
    try:
        parsed = json.loads(data.decode("utf-8"))
    except UnicodeDecodeError:
        raise UsersFileError(path, "it is not UTF-8 text") from None
    except ValueError as error:
        raise UsersFileError(path, f"it is not JSON ({error})") from None
    users = parsed.get("users") if isinstance(parsed, dict) else None
    if not isinstance(users, dict):
        raise UsersFileError(path, 'it holds no table of users (an object "users")')
    return users


@contextlib.contextmanager
def _folder_locked(folder):
    """Holds an exclusive lock on the folder itself, so that writers of its users file take turns; nothing is left
    behind in the folder."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield fd
    finally:
        os.close(fd)


def _write_users(path, users, folder_fd):
    fd, temp = tempfile.mkstemp(prefix=".gw_node_users.", dir=path.parent)
    try:
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"users": users}, f, indent=1, sort_keys=True)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise
    # The rename itself reaches the disk with the folder.
    os.fsync(folder_fd)


def add_user(folder, name, password):
    """Adds or replaces one user of the users file in folder: a fresh salt and the scrypt hash, never the password.
    Writers take turns on a lock of the folder; the file is written beside itself and renamed over the old one,
    readable by its owner only. A users file that cannot be read raises UsersFileError and is left as it is."""
    if not name or not isinstance(name, str):
        raise ValueError("a user name is required")
    if not password:
        raise ValueError("an empty password is refused")
    path = pathlib.Path(folder) / USERS_FILE
    salt = secrets.token_bytes(_SALT_BYTES)
    entry = {"salt": salt.hex(), "hash": _hash(password, salt, **_SCRYPT).hex(), **_SCRYPT}
    with _folder_locked(path.parent) as folder_fd:
        users = read_users(path)
        users[name] = entry
        _write_users(path, users, folder_fd)
    return path


# What an unknown user's password is checked against, so that refusing an unknown user costs as much as refusing a
# known one with a wrong password, and their answers cannot be told apart by their time.
_UNKNOWN_USER = {"salt": bytes(_SALT_BYTES), "hash": bytes(_SCRYPT_KEY_LENGTH), **_SCRYPT}


def _stored(entry):
    """The salt, hash and scrypt parameters of a users-file entry, or None for an entry that is not usable."""
    try:
        return (bytes.fromhex(entry["salt"]), bytes.fromhex(entry["hash"]),
                {"n": int(entry["n"]), "r": int(entry["r"]), "p": int(entry["p"])})
    except (KeyError, TypeError, ValueError) as error:
        _log.debug("a users-file entry without a usable salt, hash or parameters: %r", error)
        return None


class UserManager:
    """Grants a session only to a user of the users file whose password matches its stored hash; anonymous
    sessions, certificates alone and wrong passwords get none. Granted users get the library's User role.

    The server asks get_user on its event loop; the gateway checks each log-in beforehand on a worker thread
    (check) and hands the verdict in with checked_ahead, so that get_user only looks it up."""

    def __init__(self, users_file=None):
        self.users_file = users_file
        self._ahead = {}

    def check_file(self):
        """Raises UsersFileError when the users file is missing or cannot be used."""
        read_users(self.users_file, missing_ok=False)

    def check(self, username, password):
        """The user for a name and password, or None. One scrypt hash is computed for every name, known or not."""
        if self.users_file is None or not username or type(password) is not str:
            return None
        try:
            users = read_users(self.users_file, missing_ok=False)
        except UsersFileError as error:
            _log.warning("log-in refused: %s", error)
            users = {}
        entry = users.get(username) if type(username) is str else None
        stored = _stored(entry) if isinstance(entry, dict) else None
        salt, expected, parameters = stored or _stored(_hex_entry(_UNKNOWN_USER))
        try:
            computed = _hash(password, salt, **parameters)
        except (ValueError, MemoryError) as error:
            _log.debug("log-in refused: the stored hash parameters cannot be used: %r", error)
            return None
        if stored is None or not hmac.compare_digest(computed, expected):
            return None
        return User(role=UserRole.User, name=username)

    @contextlib.contextmanager
    def checked_ahead(self, username, password, user):
        """While the block runs, get_user answers user for this name and password without checking again."""
        key = (username, password)
        self._ahead[key] = user
        try:
            yield
        finally:
            self._ahead.pop(key, None)

    def get_user(self, iserver, username=None, password=None, certificate=None):
        key = (username, password)
        if key in self._ahead:
            return self._ahead[key]
        return self.check(username, password)


def _hex_entry(entry):
    return {**entry, "salt": entry["salt"].hex(), "hash": entry["hash"].hex()}


def _default_folder():
    return pathlib.Path(__file__).resolve().parents[1] / "server"


def _main(argv):
    parser = argparse.ArgumentParser(prog="plant_gateway_helpers", description="Users of the OPC UA gateway.")
    commands = parser.add_subparsers(dest="command", required=True)
    add = commands.add_parser("add-user", help="add a user or change its password")
    add.add_argument("name")
    add.add_argument("--folder", default=str(_default_folder()), help="the certificates folder")
    args = parser.parse_args(argv)
    if sys.stdin.isatty():
        password = getpass.getpass("Password: ")
        if getpass.getpass("Again: ") != password:
            print("add-user: the passwords differ", file=sys.stderr)
            return 1
    else:
        password = sys.stdin.readline().rstrip("\r\n")
    try:
        path = add_user(args.folder, args.name, password)
    except UsersFileError as error:
        print(f"add-user: {error}; nothing changed", file=sys.stderr)
        return 1
    except (OSError, ValueError) as error:
        print(f"add-user: {error}", file=sys.stderr)
        return 1
    print(f"add-user: {args.name} stored in {path}")
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
