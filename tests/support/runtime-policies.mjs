// The HKLM policy values through which an elevated test process gives the app its runtime's
// settings (mode.mjs): written before the app starts, removed when it ends, and removed when the
// test process ends whatever happened, as the Downloads redirection is (windows-desktop.mjs).
// Both `reg` and the elevation query are passed in, so that what they are asked is tested anywhere.
import { spawnSync } from 'node:child_process';

import { ELEVATION_QUERY, elevatedFromGroups, policyAdd, policyDelete, policyQuery } from './mode.mjs';

export const systemReg = (args) => spawnSync('reg', args, { encoding: 'utf8', windowsHide: true });
const systemRun = (command, args) => spawnSync(command, args, { encoding: 'utf8', windowsHide: true });

// Whether this process is elevated, by the mandatory level of its token.
export function askElevation(run = systemRun) {
  const answer = run(...ELEVATION_QUERY);
  if (answer.status !== 0) {
    throw new Error(`cannot tell whether the tests run elevated: ${ELEVATION_QUERY.flat().join(' ')} ended with ` +
      `${answer.status ?? answer.error}: ${answer.stderr ?? ''}`);
  }
  return elevatedFromGroups(answer.stdout);
}

// Asked once: it cannot change while the process lives.
let elevation;
export const processIsElevated = () => (elevation ??= askElevation());

const where = ({ key, name }) => `${key}, value ${name}`;
const inForce = new Set();   // each a release function
const held = new Set();      // where each value in force is

// A value already there is refused rather than replaced and put back: one left by a test process
// that was killed outright looks the same as an administrator's, and kept and put back it would
// go on applying to the installed app (a debugging port, a profile folder) for good.
function refusal(policy, queried) {
  const line = queried.split(/\r?\n/).find((l) => /\sREG_\w+/.test(l))?.trim() ?? '';
  return `${where(policy)} is set already (${line}). The tests would have to replace it for every ` +
    `${policy.name} on this machine, so they do not run while it is there. If an earlier test run ` +
    `left it, remove it from an elevated prompt: reg delete "${policy.key}" /v ${policy.name} /f`;
}

// Writes `policies` (from runtimeSettingsFor) and returns the function that removes them again;
// it is called at the latest when the test process ends.
export function holdPolicies(policies, reg = systemReg) {
  for (const policy of policies) {
    if (held.has(where(policy))) throw new Error(`${where(policy)} is held for another copy the tests started: one at a time`);
  }
  for (const policy of policies) {
    const found = reg(policyQuery(policy));
    if (found.status === 0) throw new Error(refusal(policy, found.stdout ?? ''));
  }
  const written = [];
  const release = () => {
    inForce.delete(release);
    for (const policy of written.splice(0).reverse()) {
      held.delete(where(policy));
      const done = reg(policyDelete(policy));
      if (done.status !== 0) {
        process.stderr.write(`could not remove ${where(policy)} (${done.stderr ?? done.error}): ` +
          `remove it from an elevated prompt: reg delete "${policy.key}" /v ${policy.name} /f\n`);
      }
    }
  };
  inForce.add(release);
  try {
    for (const policy of policies) {
      const done = reg(policyAdd(policy));
      if (done.status !== 0) throw new Error(`cannot write ${where(policy)}: ${done.stderr ?? done.error}`);
      written.push(policy);
      held.add(where(policy));
    }
  } catch (error) {
    release();
    throw error;
  }
  return release;
}

process.on('exit', () => { for (const release of [...inForce].reverse()) release(); });
