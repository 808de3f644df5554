# Marlinth shell integration for PowerShell: marks each prompt, command line,
# command output and exit status, and reports the current folder, so that
# Marlinth shows commands as blocks.
#
# Marlinth loads this into the PowerShell it starts. To load it by hand (on
# another computer, say), put this line at the end of your profile ($PROFILE):
#
#   marlinth shell-integration powershell | Out-String | Invoke-Expression

if (-not $Global:__MarlinthLoaded -and $Host.Name -eq 'ConsoleHost') {
    $Global:__MarlinthLoaded = $true
    $Global:__MarlinthRunning = $false
    $Global:__MarlinthLastFolder = $null
    $Global:__MarlinthDrawn = $false
    $Global:__MarlinthUserPrompt = $function:prompt

    # The end of the command that ran, then the folder when it changed.
    function Global:__MarlinthEndText([bool]$Succeeded, $ExitCode) {
        $text = ''
        if ($Global:__MarlinthRunning) {
            $code = 0
            if (-not $Succeeded) {
                if ($null -ne $ExitCode -and $ExitCode -ne 0) { $code = $ExitCode } else { $code = 1 }
            }
            $text += "`e]133;D;$code`a"
            $Global:__MarlinthRunning = $false
        }
        $location = Get-Location
        if ($location.Provider.Name -eq 'FileSystem' -and $location.ProviderPath -ne $Global:__MarlinthLastFolder) {
            $Global:__MarlinthLastFolder = $location.ProviderPath
            $segments = $location.ProviderPath.Replace('\', '/').TrimStart('/').Split('/')
            $path = '/' + (($segments | ForEach-Object { [uri]::EscapeDataString($_) }) -join '/')
            $text += "`e]7;file://$([Environment]::MachineName)$path`a"
        }
        return $text
    }

    function Global:__MarlinthWrapPrompt {
        $Global:__MarlinthUserPrompt = $function:prompt
        $function:Global:prompt = {
            # __MarlinthPrompted
            $succeeded = $?
            $exitCode = $Global:LASTEXITCODE
            [Console]::Write((__MarlinthEndText $succeeded $exitCode) + "`e]133;A`a")
            $Global:__MarlinthDrawn = $true
            # The user's prompt sees the last command's result.
            $Global:LASTEXITCODE = $exitCode
            if (-not $succeeded) { Write-Error '' -ErrorAction Ignore }
            $text = & $Global:__MarlinthUserPrompt
            return "$text`e]133;B`a"
        }
    }

    if (-not "$function:prompt".Contains('__MarlinthPrompted')) { __MarlinthWrapPrompt }

    if (Test-Path Function:\PSConsoleHostReadLine) {
        $Global:__MarlinthReadLine = $function:PSConsoleHostReadLine
        function Global:PSConsoleHostReadLine {
            # A prompt tool replaced the prompt function since the last line:
            # mark where the cursor is, and wrap the new prompt.
            if (-not $Global:__MarlinthDrawn) {
                [Console]::Write((__MarlinthEndText $true $Global:LASTEXITCODE) + "`e]133;A`a`e]133;B`a")
                if (-not "$function:prompt".Contains('__MarlinthPrompted')) { __MarlinthWrapPrompt }
            }
            $Global:__MarlinthDrawn = $false
            $line = & $Global:__MarlinthReadLine
            if (-not [string]::IsNullOrWhiteSpace($line)) {
                [Console]::Write("`e]133;C;cmdline_url=$([uri]::EscapeDataString($line))`a")
                $Global:__MarlinthRunning = $true
            }
            return $line
        }
    }
}
