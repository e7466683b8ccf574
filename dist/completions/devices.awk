# The one way the completions learn which mice are connected: they run
# `mirel list` and read its lines with this program, which prints the
# VID:PID of each line. A line reads
#   NAME (VVVV:PPPP) iface=N serial=SERIAL
# where the name comes from the catalogue of the tool and the serial from the
# mouse; the ids are the nine characters before the first ") iface=", so a
# serial that holds the same text does not count.
{
  at = index($0, ") iface=")
  if (at > 10) {
    ids = substr($0, at - 9, 9)
    if (substr($0, at - 10, 1) == "(" && ids ~ /^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]:[0-9a-f][0-9a-f][0-9a-f][0-9a-f]$/) print ids
  }
}
