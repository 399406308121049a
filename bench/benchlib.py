"""What the Python bench drivers share."""
import time


def wait_for(predicate, timeout=60.0, step=0.002):
    """Polls `predicate` every `step` seconds until it holds (True) or `timeout` passes (False)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return False


def has_text(path, text):
    try:
        with open(path, errors="replace") as f:
            return text in f.read()
    except FileNotFoundError:
        return False
