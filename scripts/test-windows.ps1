<#
  Runs the project's own end-to-end tests against the real Microsoft Edge WebView2 Runtime on a
  Windows machine (Windows PowerShell 5.1 or PowerShell 7, Node.js 20 or later):

    powershell -ExecutionPolicy Bypass -File scripts\test-windows.ps1

  from a checkout that holds the executable cross-built on Debian (build-windows\brambleton.exe
  and build-windows\tests\window_query.exe, from `bash scripts/build-windows.sh` or the Windows
  workflow's artifact). It reads the installed runtime's version, fetches the Microsoft Edge
  WebDriver of exactly that version, and runs tests\e2e in the harness's Windows mode. While the
  tests run, the user's Downloads folder points at a scratch folder; it is put back at the end.
  The harness alone decides how the app gets its debugging port and profile folder: from an
  elevated prompt (as on GitHub's hosted runners) through HKLM policy values for brambleton.exe,
  written before each app and removed after it; otherwise through the WEBVIEW2_* variables.

    -InstallRuntime   installs the Evergreen runtime first when it is missing (for CI runners)
    -Installer FILE   afterwards installs FILE silently, starts the installed app, closes it and
                      uninstalls it silently; for a machine without brambleton installed
#>
param(
  [string]$Build = 'build-windows',
  [switch]$InstallRuntime,
  [string]$Installer = ''
)
$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'   # a progress bar slows every download down
Set-Location (Join-Path $PSScriptRoot '..')

# The stable Evergreen runtime's documented version value, per machine (the 32-bit view on 64-bit
# Windows) or per user; "0.0.0.0" means uninstalled.
function Get-RuntimeVersion {
  $client = 'Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
  foreach ($key in @("HKLM:\SOFTWARE\WOW6432Node\$client", "HKLM:\SOFTWARE\$client", "HKCU:\Software\$client")) {
    $value = Get-ItemProperty -Path $key -Name pv -ErrorAction SilentlyContinue
    if ($value -and $value.pv -and $value.pv -ne '0.0.0.0') { return $value.pv }
  }
  return $null
}

function Install-Runtime {
  $setup = Join-Path ([IO.Path]::GetTempPath()) 'MicrosoftEdgeWebview2Setup.exe'
  Invoke-WebRequest -Uri 'https://go.microsoft.com/fwlink/p/?LinkId=2124703' -OutFile $setup
  $process = Start-Process -FilePath $setup -ArgumentList '/silent', '/install' -Wait -PassThru
  if ($process.ExitCode -ne 0) { throw "the runtime's installer ended with $($process.ExitCode)" }
}

# Microsoft Edge WebDriver of the runtime's own version: its major version must match the
# runtime's (not the Edge browser's). A version without a driver of its own takes the newest
# driver of its major version.
function Get-EdgeDriver([string]$version) {
  $folder = Join-Path ([IO.Path]::GetTempPath()) "msedgedriver-$version"
  $driver = Join-Path $folder 'msedgedriver.exe'
  if (Test-Path $driver) { return $driver }
  $site = 'https://msedgedriver.microsoft.com'
  $zip = "$folder.zip"
  try {
    Invoke-WebRequest -Uri "$site/$version/edgedriver_win64.zip" -OutFile $zip
  } catch {
    $major = $version.Split('.')[0]
    $latestFile = "$folder.latest"
    Invoke-WebRequest -Uri "$site/LATEST_RELEASE_${major}_WINDOWS" -OutFile $latestFile
    $latest = (Get-Content -Raw -Path $latestFile).Trim()   # a UTF-16 text with its byte order mark
    Write-Host "No driver of $version; the newest of $major is $latest"
    Invoke-WebRequest -Uri "$site/$latest/edgedriver_win64.zip" -OutFile $zip
  }
  Expand-Archive -Path $zip -DestinationPath $folder -Force
  if (-not (Test-Path $driver)) { throw "no msedgedriver.exe in the driver's archive for $version" }
  return $driver
}

# The installer as a player runs it, silently: installed for the user alone, started, closed as
# its close button would, and removed again with nothing left.
function Test-Installer([string]$file) {
  $folder = Join-Path $env:LOCALAPPDATA 'Programs\brambleton'
  $entry = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.brambleton.app'
  if (Test-Path $folder) { throw "brambleton is installed in $folder already: uninstall it first" }
  $setup = Start-Process -FilePath $file -ArgumentList '/S' -Wait -PassThru
  if ($setup.ExitCode -ne 0) { throw "the installer ended with $($setup.ExitCode)" }
  $exe = Join-Path $folder 'brambleton.exe'
  if (-not (Test-Path $exe)) { throw "the installer put no $exe" }

  $app = Start-Process -FilePath $exe -PassThru
  $null = $app.Handle   # held, so that its exit code can be read later
  $deadline = (Get-Date).AddSeconds(120)
  while (-not $app.HasExited -and $app.MainWindowTitle -ne 'brambleton') {
    if ((Get-Date) -gt $deadline) { throw 'the installed app showed no window titled brambleton' }
    Start-Sleep -Milliseconds 200
    $app.Refresh()
  }
  if ($app.HasExited) { throw "the installed app ended by itself with $($app.ExitCode)" }
  $null = $app.CloseMainWindow()
  if (-not $app.WaitForExit(60000)) { throw 'the installed app did not end when its window was closed' }
  if ($app.ExitCode -ne 0) { throw "the installed app ended with $($app.ExitCode)" }
  Write-Host 'The installed app started, showed its window and ended with 0'

  $quiet = (Get-ItemProperty -Path $entry).QuietUninstallString
  if ($quiet -notmatch '^"([^"]+)"\s*(.*)$') { throw "an unexpected quiet uninstall command: $quiet" }
  $null = Start-Process -FilePath $Matches[1] -ArgumentList $Matches[2] -Wait -PassThru
  # The uninstaller runs on from a copy of itself: wait for what it removes.
  $deadline = (Get-Date).AddSeconds(120)
  while ((Test-Path $folder) -or (Test-Path $entry)) {
    if ((Get-Date) -gt $deadline) { throw "the uninstaller left $folder or its entry" }
    Start-Sleep -Milliseconds 500
  }
  Write-Host 'Installed, started and uninstalled silently'
}

$version = Get-RuntimeVersion
if (-not $version -and $InstallRuntime) {
  Install-Runtime
  $version = Get-RuntimeVersion
}
if (-not $version) { throw 'The Microsoft Edge WebView2 Runtime is not installed (run with -InstallRuntime to install it)' }
Write-Host "Microsoft Edge WebView2 Runtime $version"

$env:BRAMBLETON_EDGE_DRIVER = Get-EdgeDriver $version
$env:BRAMBLETON_BUILD_DIR = (Resolve-Path $Build).Path
& node --test --test-concurrency=1 tests/e2e/
$failed = $LASTEXITCODE

if ($Installer) { Test-Installer (Resolve-Path $Installer).Path }
exit $failed
