# Sourced by the Windows build and test scripts: `step NAME` prints
# "time: PREVIOUS N s" for the step that ends and a heading for the next
# ("step" alone ends the last), so each step's cost shows in the CI log.
step_start=0
step_name=""
step() {
  local now
  now="$(date +%s)"
  if [ -n "$step_name" ]; then echo "time: $step_name $((now - step_start)) s"; fi
  step_name="$*"
  step_start="$now"
  [ -n "$step_name" ] && echo "--- windows: $step_name ($(date -u +%H:%M:%S))"
  return 0
}
