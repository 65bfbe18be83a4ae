// Where the release files are and what they are named after.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { ROOT } from '../e2e/harness.mjs';

export const APP_CONFIG = JSON.parse(readFileSync(join(ROOT, 'shell/config/app.json'), 'utf8'));
export const DIST = join(ROOT, 'dist');
