"""Compiles each source file of the project on its own, syntax only, as a build without batches
(CMAKE_UNITY_BUILD off) compiles it: a file that leans on what another file of its unity batch
included fails here, where the shipped unity build would hide it. Configures SOURCE_DIR into
SCRATCH_DIR (nothing is built there) and checks every file of SOURCE_DIR the compile commands list.

    python3 check_plain_build.py SOURCE_DIR SCRATCH_DIR
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

source_dir, scratch = os.path.realpath(sys.argv[1]), sys.argv[2]
configured = subprocess.run(['cmake', '-S', source_dir, '-B', scratch, '-DCMAKE_UNITY_BUILD=OFF',
                             '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON'], capture_output=True, text=True)
if configured.returncode != 0:
    sys.exit(f'configuring a plain build failed:\n{configured.stdout}{configured.stderr}')
with open(os.path.join(scratch, 'compile_commands.json'), encoding='utf-8') as listed:
    entries = [entry for entry in json.load(listed)
               if os.path.realpath(entry['file']).startswith(source_dir + os.sep)]


def syntax_only(entry):
    words = shlex.split(entry['command'])
    if '-o' in words:
        at = words.index('-o')
        del words[at:at + 2]
    checked = subprocess.run(words + ['-fsyntax-only'], cwd=entry['directory'], capture_output=True, text=True)
    return entry['file'], checked.returncode, checked.stderr


with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    results = list(pool.map(syntax_only, entries))
failed = [(file, errors) for file, code, errors in results if code != 0]
for file, errors in failed:
    print(f'{os.path.relpath(file, source_dir)} does not compile on its own:\n{errors}')
print(f'{len(results) - len(failed)} of {len(results)} files compile on their own')
sys.exit(1 if failed or not results else 0)
