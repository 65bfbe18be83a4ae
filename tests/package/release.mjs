// Where the release files are and what they are named after.
import { join } from 'node:path';

import { APP_CONFIG, ROOT } from '../support/app.mjs';

export { APP_CONFIG };
export const DIST = join(ROOT, 'dist');
