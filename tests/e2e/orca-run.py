"""Orca started as /usr/bin/orca starts it, for a test: its debug log written line by line (the
speech record, read while Orca runs), no speech synthesiser, braille or sounds, and no check for
other Orcas of the same user elsewhere on the machine.

    python3 orca-run.py LOG_FILE PREFS_DIR
"""
import sys

from orca import debug

log_file, prefs_dir = sys.argv[1], sys.argv[2]
debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(log_file, 'w', buffering=1, encoding='utf-8')

from orca import orca  # noqa: E402  (after the log is in place, as /usr/bin/orca does)

manager = orca.getSettingsManager()
manager.activate(prefs_dir, {
    'enableSpeech': True,
    'speechServerFactory': '',
    'speechFactoryModules': [],
    'enableBraille': False,
    'enableBrailleMonitor': False,
    'enableSound': False,
})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
