"""What the fake desktop services and the stand-in service saw, in arrival
order, for the tests to wait on from another thread."""

import threading
import time


class Recorded:
    def __init__(self):
        self._items = []
        self._cond = threading.Condition()

    def add(self, item):
        with self._cond:
            self._items.append(item)
            self._cond.notify_all()

    def snapshot(self):
        with self._cond:
            return list(self._items)

    def wait(self, predicate, timeout, what):
        """The first item that satisfies `predicate`; fails after `timeout`
        seconds."""
        deadline = time.monotonic() + timeout
        with self._cond:
            seen = 0
            while True:
                for item in self._items[seen:]:
                    if predicate(item):
                        return item
                seen = len(self._items)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(
                        f"timed out waiting for {what}; {self.describe(self._items)}")
                self._cond.wait(left)

    def describe(self, items):
        """What a timeout reports of the items seen so far."""
        return f"have {items}"
