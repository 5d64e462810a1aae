#!/usr/bin/env python3
"""Writes the project-file layout fixtures in tests/data with Python's own
json module, an implementation independent of the program's writer.

  layout_<name>.json          json.dumps(value, indent=2, ensure_ascii=False)
  layout_<name>.compact.json  the same value, compact and ASCII-only (input)

Run from the repository root: python3 scripts/make_layout_fixtures.py
"""
import json
import pathlib

CONTROL = "".join(chr(c) for c in range(0x20)) + "\x7f"

VALUES = {
    "empty": {"issues": []},
    "example": {
        "issues": [
            {
                "name": "이슈",
                "desc": "x",
                "links": [{"link": "C:\\a.txt", "note": "", "active": True}],
            }
        ]
    },
    "rich": {
        "issues": [
            {
                "desc": "줄1\n줄2\r\n탭\t끝 " + CONTROL + ' "인용" \\역슬래시\\ /슬래시/ </script>',
                "name": "이슈 🙂 emoji 👩‍💻 \u2028\ufeff",
                "links": [
                    {"link": "C:\\a.txt", "note": "", "active": True},
                    {
                        "link": "https://example.org/a?b=c&d=%20",
                        "note": None,
                        "active": False,
                        "x-extra": {
                            "nested": [1, -5, -0.0, 0.1, 18446744073709551616, 1000000000000000.0,
                                       1e-07, 1e16, 2.5e-300, [], {}, True, None, [[["깊이"]]]],
                            "메모": "한글 키",
                            'quo"te\\key/': "",
                        },
                    },
                ],
                "x-priority": 3,
            },
            {},
            {"name": "", "links": []},
        ]
    },
}


def main():
    data = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data"
    for name, value in VALUES.items():
        pretty = json.dumps(value, indent=2, ensure_ascii=False)
        (data / f"layout_{name}.json").write_bytes(pretty.encode("utf-8"))
        compact = json.dumps(value, ensure_ascii=True)
        (data / f"layout_{name}.compact.json").write_bytes(compact.encode("ascii"))


if __name__ == "__main__":
    main()
