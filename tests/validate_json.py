#!/usr/bin/env python3
"""Validates a JSON document against a JSON Schema: prints every error with
its place in the document and exits with status 1 when there is one.
Usage: validate_json.py SCHEMA DOCUMENT"""
import json
import sys

import jsonschema

with open(sys.argv[1]) as file:
    schema = json.load(file)
with open(sys.argv[2]) as file:
    document = json.load(file)
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
errors = sorted(validator_class(schema).iter_errors(document), key=lambda error: list(error.path))
for error in errors:
    place = "/".join(str(part) for part in error.path) or "(the document)"
    print(f"{sys.argv[2]}: {place}: {error.message}")
sys.exit(1 if errors else 0)
