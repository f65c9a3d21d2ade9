#!/usr/bin/env python3
"""Validates JSON documents against a JSON Schema: prints "ok DOCUMENT" for
each that follows it and every error of each that does not, with its place
in the document, and exits with status 1 when there is one. One process for
all of them: loading the schema library takes longer than a validation.
Usage: validate_json.py SCHEMA DOCUMENT..."""
import json
import sys

import jsonschema

with open(sys.argv[1]) as file:
    schema = json.load(file)
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)
failed = False
for path in sys.argv[2:]:
    with open(path) as file:
        document = json.load(file)
    errors = sorted(validator.iter_errors(document), key=lambda error: list(error.path))
    for error in errors:
        place = "/".join(str(part) for part in error.path) or "(the document)"
        print(f"FAIL {path}: {place}: {error.message}")
    if not errors:
        print(f"ok   {path}")
    failed = failed or bool(errors)
sys.exit(1 if failed else 0)
