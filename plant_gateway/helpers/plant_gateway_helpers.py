"""Address-space helpers of the OPC UA gateway, its enumeration base class and its user manager.

Run as a program, it keeps the users file of the certificates folder:
    python -m plant_gateway_helpers add-user NAME [--folder CERTIFICATES-FOLDER]
reads the password from the terminal (or one line of the standard input) and stores a salted scrypt hash of it.
"""

import argparse
import datetime
import enum
import getpass
import hashlib
import hmac
import json
import os
import pathlib
import secrets
import sys
import tempfile

from asyncua import ua
from asyncua.crypto.permission_rules import User, UserRole

__all__ = ["UAEnum", "UserManager", "USERS_FILE", "enumeration_add", "object_create", "command_add_ex",
           "node_add_variables", "node_add_variable", "node_set_values", "node_set_status", "add_user"]

NODE_ID_PREFIX = "VelmoraCNC."
NAMESPACE_INDEX = 2
LOCALE = "en-US"
USERS_FILE = "gw_node_users.json"
# The earliest instant an OPC UA DateTime can hold; earlier dates are written as this one.
UA_DATETIME_MIN = datetime.datetime(1601, 1, 1)

_SCRYPT = {"n": 2 ** 14, "r": 8, "p": 1}
_SCRYPT_KEY_LENGTH = 32
_SALT_BYTES = 16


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


def _read_users(path):
    try:
        with open(path, encoding="utf-8") as f:
            users = json.load(f).get("users", {})
    except (OSError, ValueError, AttributeError):
        return {}
    return users if isinstance(users, dict) else {}


def add_user(folder, name, password):
    """Adds or replaces one user of the users file in folder: a fresh salt and the scrypt hash, never the password.
    The file is written beside itself and renamed, readable by its owner only."""
    if not name or not isinstance(name, str):
        raise ValueError("a user name is required")
    if not password:
        raise ValueError("an empty password is refused")
    path = pathlib.Path(folder) / USERS_FILE
    users = _read_users(path)
    salt = secrets.token_bytes(_SALT_BYTES)
    users[name] = {"salt": salt.hex(), "hash": _hash(password, salt, **_SCRYPT).hex(), **_SCRYPT}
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
    return path


class UserManager:
    """Grants a session only to a user of the users file whose password matches its stored hash; anonymous
    sessions, certificates alone and wrong passwords get none. Granted users get the library's User role."""

    def __init__(self, users_file=None):
        self.users_file = users_file

    def get_user(self, iserver, username=None, password=None, certificate=None):
        if self.users_file is None or not username or password is None:
            return None
        entry = _read_users(self.users_file).get(username)
        if not isinstance(entry, dict):
            return None
        try:
            salt, stored = bytes.fromhex(entry["salt"]), bytes.fromhex(entry["hash"])
            computed = _hash(password, salt, int(entry["n"]), int(entry["r"]), int(entry["p"]))
        except (KeyError, TypeError, ValueError):
            return None
        if not hmac.compare_digest(computed, stored):
            return None
        return User(role=UserRole.User, name=username)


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
    except (OSError, ValueError) as error:
        print(f"add-user: {error}", file=sys.stderr)
        return 1
    print(f"add-user: {args.name} stored in {path}")
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
