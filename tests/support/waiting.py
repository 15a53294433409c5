"""Polling with a deadline, shared by the Python tests that drive real programs."""

import time


def wait_until(predicate, what='condition', timeout=20.0, interval=0.1):
    """Calls `predicate` until it returns a true value and returns that value; fails the test
    with `what` in the message once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(interval)
