"""Readers of the interpreter's process arguments of the form /name=value."""

import sys

__all__ = ["is_argument_available", "get_argument_value_as_str", "get_argument_value_as_int",
           "get_argument_value_as_float"]

_QUOTES = "'\""


def _require_str(name, value):
    if type(value) is not str:
        raise TypeError(f"{name} must be str, not {type(value).__name__}")


def is_argument_available(argument):
    """True when some argument, in lower case, begins with argument as given."""
    _require_str("argument", argument)
    return any(element.lower().startswith(argument) for element in sys.argv)


def get_argument_value_as_str(argument, value_separator="=", keep_case=False):
    """The text after argument and separator in the first matching argument, quotes stripped from both ends; None
    when none matches."""
    _require_str("argument", argument)
    _require_str("value_separator", value_separator)
    search = (argument + value_separator).lower()
    for element in sys.argv:
        if element.lower().startswith(search):
            value = element if keep_case else element.lower()
            return value[len(search):].strip(_QUOTES)
    return None


def _converted(text, conversion):
    if text is None:
        return None
    try:
        return conversion(text)
    except (ValueError, OverflowError):
        return None


def get_argument_value_as_int(argument, value_separator="="):
    return _converted(get_argument_value_as_str(argument, value_separator), int)


def get_argument_value_as_float(argument, value_separator="="):
    return _converted(get_argument_value_as_str(argument, value_separator), float)
