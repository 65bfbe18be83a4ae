"""Orca started as /usr/bin/orca starts it, for a test: its debug log written line by line, and the
speech in it written to a log of its own as well (the speech record, read while Orca runs: the
whole log grows by thousands of lines a step); no speech synthesiser, braille or sounds, and no
check for other Orcas of the same user elsewhere on the machine.

    python3 orca-run.py SPEECH_LOG DEBUG_LOG PREFS_DIR
"""
import sys

from orca import debug

speech_log, debug_log, prefs_dir = sys.argv[1], sys.argv[2], sys.argv[3]


class SpeechAndDebugLog:
    """Where Orca's debug output goes: every entry to the debug log, what it said to both."""

    def __init__(self):
        self.speech = open(speech_log, 'w', buffering=1, encoding='utf-8')
        self.debug = open(debug_log, 'w', buffering=1, encoding='utf-8')
        self.name = debug_log  # Orca's crash handler writes to the debug log's descriptor

    def fileno(self):
        return self.debug.fileno()

    def writelines(self, lines):
        self.debug.writelines(lines)
        if any("SPEECH OUTPUT: '" in line for line in lines):
            self.speech.writelines(lines)

    def write(self, text):
        self.debug.write(text)

    def flush(self):
        self.debug.flush()
        self.speech.flush()


debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = SpeechAndDebugLog()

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
