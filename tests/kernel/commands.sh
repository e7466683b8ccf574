# shellcheck shell=bash
# The commands that the kernel tier runs on the emulated mouse's real node,
# in order, each as the words after `mirel`. The same list runs against the
# virtual mouse on the build machine, and each command must print the same
# and send the mouse the same requests there and on the kernel. After
# `save` its output is in the file `saved`, for `apply saved`.
# shellcheck disable=SC2034  # read by the scripts that source this file
kernel_commands=(
  "list"
  "--json list"
  "info"
  "--json info"
  "dpi"
  "dpi 1600"
  "--json dpi"
  "--json dpi 1200"
  "poll"
  "poll 500"
  "--json poll"
  "brightness"
  "brightness logo 128"
  "--json brightness logo"
  "effect static ff8000"
  "effect breath-dual ff0000 00ff00 logo"
  "effect spectrum"
  "stages"
  "stages --active 2 800 1600"
  "--json stages"
  "battery"
  "threshold 20"
  "idle 600"
  "save"
  "dpi 400"
  "apply saved"
  "save"
  "check"
  "--device 1532:008a dpi"
)

# The emulated mouse that they run on: a wired Viper Mini for the virtual
# mouse; on the kernel the same model on the Bluetooth bus, as uhid gives it.
kernel_mouse_serial=PM0000KERNEL1
