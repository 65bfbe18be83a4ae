// What the greet command answers, from the fixture the core's tests read too (greet-texts.json).
import { readFileSync } from 'node:fs';

const TEXTS = JSON.parse(readFileSync(new URL('greet-texts.json', import.meta.url), 'utf8'));

// The template with its one placeholder replaced by `value` as it is.
const filled = (template, placeholder, value) => template.replace(placeholder, () => value);

export const greeting = (name) => filled(TEXTS.greeting, '{name}', name);
export const invalidArguments = (reason) => filled(TEXTS.invalidArguments, '{reason}', reason);
// The refusals of arguments without a usable name: no key `name`, bytes instead of JSON, a name
// that is not a string (`found` describes what it is: "null", "integer `5`", "map"…).
export const MISSING_NAME = invalidArguments(TEXTS.missingName);
export const BYTES_PAYLOAD = invalidArguments(TEXTS.bytesPayload);
export const notAString = (found) => invalidArguments(filled(TEXTS.notAString, '{found}', found));
