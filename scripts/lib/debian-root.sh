# A clean Debian 12 (bookworm) root for the scripts that try the project as a user meets it
# (scripts/deb-test, scripts/setup-test, scripts/dkms-test). Sourced; the caller defines say and
# die and sets sudo (empty as root, (sudo) otherwise).
#   debian_root_mirror MIRROR         the mirror to debootstrap from: MIRROR, or the one this
#                                     machine's apt uses for bookworm (sets mirror)
#   debian_root WORK FRESH            debootstraps bookworm once into WORK/bookworm (anew when
#                                     FRESH is non-empty) and makes a fresh copy of it in WORK/run,
#                                     with /proc mounted (sets root; the caller's EXIT trap calls
#                                     debian_root_unmount)
#   debian_root_apt                   gives the root this machine's bookworm suites (bookworm,
#                                     -updates, -security, as its apt has them) and a resolver, and
#                                     runs apt-get update in it
#   in_root CMD...                    runs CMD in the root, with a clean environment

# The URIs and suites this machine's apt uses for bookworm and its updates, from whichever of apt's
# two formats of sources it has: one-line sources.list files, deb822 .sources files, or both. One
# "FILE<tab>URI<tab>SUITE" line each.
bookworm_sources() {
  local f
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v file="$f" '$1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) ~ /^bookworm(-updates|-security|\/updates)?$/) print file "\t" $i "\t" $(i + 1)
    }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    awk -v file="$f" 'BEGIN { RS = ""; FS = "\n" } {
      types = uris = suites = enabled = ""
      for (n = 1; n <= NF; n++) {
        if ($n ~ /^Types:/) types = " " substr($n, 7) " "
        if ($n ~ /^URIs:/) { split(substr($n, 6), u, " "); uris = u[1] }
        if ($n ~ /^Suites:/) suites = substr($n, 8)
        if ($n ~ /^Enabled: *[Nn]o/) enabled = "no"
      }
      if (types !~ /[ \t]deb[ \t]/ || enabled != "") next
      count = split(suites, s, " ")
      for (k = 1; k <= count; k++)
        if (s[k] ~ /^bookworm(-updates|-security|\/updates)?$/) print file "\t" uris "\t" s[k]
    }' "$f"
  done
  shopt -u nullglob
}

debian_root_mirror() { # MIRROR
  local found line
  mirror=$1
  [ -z "$mirror" ] || return 0
  mapfile -t found < <(bookworm_sources)
  for line in "${found[@]}"; do
    [ "${line##*$'\t'}" = bookworm ] || continue
    mirror=$(cut -f2 <<<"$line")
    say "the Debian mirror: $mirror, as ${line%%$'\t'*} has it"
    return 0
  done
  die "no bookworm mirror in /etc/apt/sources.list or /etc/apt/sources.list.d/*.{list,sources}; name one with --mirror URL"
}

debian_root_unmount() {
  [ -n "${root:-}" ] || return 0
  ! mountpoint -q "$root/proc" || "${sudo[@]}" umount "$root/proc"
}

debian_root() { # WORK FRESH
  local work=$1 fresh=$2 kept=$1/bookworm
  root=$work/run
  # A root left mounted by an interrupted run is unmounted before anything is removed.
  debian_root_unmount
  if [ -n "$fresh" ] || [ ! -e "$kept/.complete" ]; then
    say "debootstrap bookworm from $mirror into $kept (log: $work/debootstrap.log)"
    "${sudo[@]}" rm -rf --one-file-system "$kept"
    "${sudo[@]}" debootstrap --variant=minbase bookworm "$kept" "$mirror" >"$work/debootstrap.log" 2>&1 ||
      { tail -n 20 "$work/debootstrap.log" >&2; die "debootstrap failed"; }
    "${sudo[@]}" touch "$kept/.complete"
  else
    say "the Debian root kept in $kept (--fresh makes it anew)"
  fi
  say "a fresh copy of it in $root"
  "${sudo[@]}" rm -rf --one-file-system "$root"
  "${sudo[@]}" cp -a "$kept" "$root"
  "${sudo[@]}" mount -t proc proc "$root/proc"
}

in_root() { "${sudo[@]}" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }

debian_root_apt() {
  local line uri suite list=
  while IFS=$'\t' read -r _ uri suite; do
    list+="deb $uri $suite main"$'\n'
  done < <(bookworm_sources | sort -u -t$'\t' -k3,3)
  [ -n "$list" ] || list="deb $mirror bookworm main"$'\n'
  printf '%s' "$list" | "${sudo[@]}" tee "$root/etc/apt/sources.list" >/dev/null
  "${sudo[@]}" cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_root apt-get update -q
}
