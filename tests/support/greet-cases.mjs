// greet's argument cases, from the table the core's tests read too (greet-cases.json), each with
// the answer it must get in the words of greet-texts.json.
import { readFileSync } from 'node:fs';

import { BYTES_PAYLOAD, greeting, MISSING_NAME, notAString } from './greet-texts.mjs';

const TABLE = JSON.parse(readFileSync(new URL('greet-cases.json', import.meta.url), 'utf8'));

const REFUSALS = {
  missingName: () => MISSING_NAME,
  bytesPayload: () => BYTES_PAYLOAD,
  notAString: ({ found }) => notAString(found),
};

// A refusal this reader does not know would otherwise be a case that can never pass.
function refusal(entry) {
  const text = REFUSALS[entry.error];
  if (!text) throw new Error(`greet-cases.json names no refusal of greet-texts.json: ${entry.error}`);
  return text(entry);
}

function byteValues(text) {
  const values = JSON.parse(text);
  if (!Array.isArray(values) || !values.every((value) => Number.isInteger(value) && value >= 0 && value <= 255)) {
    throw new Error(`greet-cases.json: not a list of byte values: ${text}`);
  }
  return values;
}

// Each case: `text`, the body's JSON text exactly as sent, or `bytes`, the byte values of an
// octet-stream body; `label`, how a test names it; `expected`, the { ok, value } the call settles with.
export const GREET_CASES = TABLE.cases.map((entry) => ({
  text: entry.bytes ? undefined : entry.arguments,
  bytes: entry.bytes ? byteValues(entry.arguments) : undefined,
  label: entry.bytes ? `bytes ${entry.arguments}` : entry.arguments,
  expected: { ok: entry.ok, value: entry.ok ? greeting(entry.greeting) : refusal(entry) },
}));

// Tests are named by their case: two cases alike would be one name for two results.
const labels = GREET_CASES.map(({ label }) => label);
const repeated = labels.filter((label, at) => labels.indexOf(label) !== at);
if (repeated.length > 0) throw new Error(`greet-cases.json has a case twice: ${repeated.join(', ')}`);
