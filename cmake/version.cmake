# The one version number of bootpad: --version, /?, the manual and the packages.
set(BOOTPAD_VERSION "1.0.0")
