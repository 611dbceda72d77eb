#!/usr/bin/env python3
"""Runs one end-to-end scenario against the program built for the stand-in
service: run_scenario.py <scenario> <program> <x11 helper> <artifacts dir>
[<input helper>]."""

import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))

from scenarios import SCENARIOS  # noqa: E402
from session import Session  # noqa: E402


def main():
    name, program, helper, artifacts = sys.argv[1:5]
    input_helper = sys.argv[5] if len(sys.argv) > 5 else None
    with Session(program, helper, artifacts, name, input_helper) as session:
        SCENARIOS[name](session)
        session.check_quiet()
    print(f"{name}: passed")


if __name__ == "__main__":
    main()
