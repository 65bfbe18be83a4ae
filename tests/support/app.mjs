// The app the tests run: the checkout it comes from, its identity as shell/config/app.json gives it
// (so that a release, which changes the version there, changes no test), and where the build of
// the end-to-end suite's mode put its executables.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { MODE } from './mode.mjs';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));

export const APP_CONFIG = JSON.parse(readFileSync(join(ROOT, 'shell', 'config', 'app.json'), 'utf8'));
export const { productName: PRODUCT_NAME, version: VERSION, identifier: IDENTIFIER } = APP_CONFIG;

// `text` as a regular expression's source that matches exactly that text.
export const literal = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const EXE = MODE === 'windows' ? '.exe' : '';
export const BUILD = process.env.BRAMBLETON_BUILD_DIR || join(ROOT, MODE === 'windows' ? 'build-windows' : 'build');
export const APP = join(BUILD, `brambleton${EXE}`);
export const FAULT_APP = join(BUILD, 'tests', `brambleton_fault_app${EXE}`);
