"""What the Python tests share: their one argument and their verdict."""
import sys


def run(doc, main):
    """Calls main with the one argument that the last line of doc, the
    usage line, names."""
    if len(sys.argv) != 2:
        sys.exit(doc.strip().splitlines()[-1])
    main(sys.argv[1])


def finish(prefix, failures):
    """Prints each failure after prefix and exits 1 if there was any."""
    for failure in failures:
        print(prefix + failure)
    sys.exit(1 if failures else 0)
