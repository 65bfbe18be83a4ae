// Wine's own programs, named by their full Windows path. Given a bare name ("reg"), Wine finds
// the program through its `start` program and ShellExecuteEx, one more process on the way, and
// that step now and then fails ("ShellExecuteEx failed: Internal error.", exit code 1, the program
// never started), which no Windows does.
export const REG = String.raw`C:\windows\system32\reg.exe`;
export const CMD = String.raw`C:\windows\system32\cmd.exe`;
