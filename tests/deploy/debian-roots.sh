# Fresh Debian 12 roots for the package's tests, sourced by package-boot.sh
# and package-piuparts.sh: made by mmdebstrap from the apt sources this
# machine is configured with, as an administrator would make them, and kept
# as tarballs in a cache folder between runs (made anew when the sources or
# the week change, so that a root is never far behind its archive). Also the
# packages of a higher version that their upgrades go to.

# The configured Debian 12 sources as one-line entries ("deb URI SUITE
# COMPONENTS"): those of bookworm, bookworm-updates and bookworm-security
# in /etc/apt/sources.list and sources.list.d (one-line .list and deb822
# .sources files), in that order; other archives are left out.
debian_sources() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local f
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    case "$f" in
    *.sources)
      awk 'BEGIN { RS = ""; FS = "\n" }
        {
          types = uris = suites = comps = ""; enabled = "yes"
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^[ \t]*#/ || $i !~ /:/) continue
            key = tolower(substr($i, 1, index($i, ":") - 1))
            value = substr($i, index($i, ":") + 1)
            gsub(/^[ \t]+|[ \t]+$/, "", value)
            if (key == "types") types = value
            else if (key == "uris") uris = value
            else if (key == "suites") suites = value
            else if (key == "components") comps = value
            else if (key == "enabled") enabled = tolower(value)
          }
          if (enabled == "no" || (" " types " ") !~ / deb /) next
          nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
          for (a = 1; a <= nu; a++)
            for (b = 1; b <= ns; b++)
              if (s[b] ~ /^bookworm(-updates|-security)?$/) print "deb " u[a] " " s[b] " " comps
        }' "$f"
      ;;
    *)
      # "deb [options] URI SUITE COMPONENTS..."
      sed -E 's/#.*//; s/\[[^]]*\]//' "$f" |
        awk '$1 == "deb" && $3 ~ /^bookworm(-updates|-security)?$/ { $1 = $1; print }'
      ;;
    esac
  done
}

# The tarball of a root, made when the cache has none of these sources
# this week: debian_root CACHE_DIR NAME OUT [mmdebstrap options...]; OUT's
# extension (.tar, .tar.gz) chooses the format. Prints the tarball's path.
# One maker at a time per cache folder; older tarballs of NAME go.
debian_root() {
  local cache=$1 name=$2 ext=$3
  shift 3
  local sources
  sources=$(debian_sources)
  [ -n "$sources" ] || { echo "FAIL: no Debian 12 (bookworm) apt sources configured on this machine" >&2; return 1; }
  local key
  key=$( (printf '%s\n' "$sources" "$*"; date -u +%G-%V) | sha256sum | cut -c1-16)
  local tarball=$cache/$name-$key$ext
  mkdir -p "$cache"
  (
    flock 8
    [ -s "$tarball" ] && exit 0
    rm -f "$cache/$name"-*"$ext" "$cache/$name.log"
    local lines=()
    mapfile -t lines <<<"$sources"
    # Written beside (its name keeps the extension, which tells mmdebstrap
    # the format) and renamed: a run stopped half-way leaves no tarball.
    local part=$cache/$name.part$ext
    mmdebstrap --variant=minbase "$@" bookworm "$part" "${lines[@]}" >"$cache/$name.log" 2>&1 ||
      { tail -20 "$cache/$name.log" >&2; rm -f "$part"; echo "FAIL: mmdebstrap failed" >&2; exit 1; }
    mv "$part" "$tarball"
  ) 8>"$cache/$name.lock" || return 1
  echo "$tarball"
}

# The packages kexora and kexora-demo of PACKAGE_DIR (kexora.deb,
# kexora-demo.deb) again with another version, the same files: what an
# upgrade goes to. higher_packages PACKAGE_DIR VERSION OUT_DIR writes
# OUT_DIR/<package>_<VERSION>_amd64.deb.
higher_packages() {
  local debs=$1 to=$2 out=$3 from pkg dir
  from=$(dpkg-deb -f "$debs/kexora.deb" Version)
  dir=$(mktemp -d)
  for pkg in kexora kexora-demo; do
    rm -rf "$dir/root" && dpkg-deb -R "$debs/$pkg.deb" "$dir/root"
    sed -i "s/^Version: .*/Version: $to/; s/(= $from)/(= $to)/" "$dir/root/DEBIAN/control"
    dpkg-deb -Zxz -z1 -b "$dir/root" "$out/${pkg}_${to}_amd64.deb" >/dev/null
  done
  rm -rf "$dir"
}
