# shellcheck shell=bash
# Sourced by fresh_debian.sh: whether anything is still mounted in a
# folder, read from the mount table. The table writes a space, a tab, a
# newline and a backslash in a path as octal escapes (\040, \011, \012,
# \134), which are decoded before the paths are compared.

# The mount table's field $1 decoded, in the variable decoded.
decode_mount_field() {
  local field=$1 escape='^([^\]*)\\([0-7]{3})(.*)$' char
  decoded=""
  while [[ $field =~ $escape ]]; do
    # The escape as printf's format is what turns \040 into a space.
    # shellcheck disable=SC2059
    printf -v char "\\${BASH_REMATCH[2]}"
    decoded+=${BASH_REMATCH[1]}$char
    field=${BASH_REMATCH[3]}
  done
  decoded+=$field
}

# True when a mount point of the table (by default the kernel's) is the
# folder or lies inside it.
mounted_under() {  # folder, [mount table]
  local folder=$1 table=${2:-/proc/mounts} point decoded
  while read -r _ point _; do
    decode_mount_field "$point"
    [[ $decoded != "$folder" && $decoded != "$folder"/* ]] || return 0
  done <"$table"
  return 1
}
