"""Host callbacks written in Python: an exception inside one must not
cross into the module, so it is kept and raised again once the module has
returned."""

from .errors import CODES

# What a callback that raised returns: the module stops and passes it back.
CALLBACK_FAILED = CODES["HOST_ERR_ROW"]


class Guard:
    def __init__(self):
        self.error = None

    def wrap(self, function):
        def guarded(*args):
            try:
                return function(*args)
            except BaseException as error:  # noqa: B902 - re-raised by reraise()
                if self.error is None:
                    self.error = error
                return CALLBACK_FAILED
        return guarded

    def reraise(self):
        if self.error is not None:
            error, self.error = self.error, None
            raise error
