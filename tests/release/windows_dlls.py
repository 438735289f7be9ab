"""The DLLs a shipped Windows exe may import, for every check that reads its
imports (windows_hardening.py, check_artifacts.py through it, bench/report.py).

The KnownDLLs that every Windows from 7 to 11 lists (HKLM\\System\\CurrentControlSet
\\Control\\Session Manager\\KnownDLLs) are always loaded from System32, whatever lies
beside the exe, and every Windows has them; COMCTL32 is resolved through the
manifest's side-by-side dependency. Anything else could be planted beside the exe,
or be missing, or mean that a library was not linked in statically.
"""

KNOWN_DLLS = frozenset({
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
})
ALLOWED_IMPORTS = KNOWN_DLLS | {"comctl32.dll"}
