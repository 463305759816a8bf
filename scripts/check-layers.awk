# The include check of scripts/check-layers.sh, run in the tree. Arguments: the rules file and the
# list of source files (one path a line, relative to the tree). POSIX awk.

# Whether path is prefix itself or under it: "." holds everything, a folder ends in "/".
function under(path, prefix) {
  return prefix == "." || prefix == path ||
         (prefix ~ /\/$/ && substr(path, 1, length(prefix)) == prefix)
}

function stem(path) {
  sub(/\.(cpp|h)$/, "", path)
  return path
}

# The member of order o that names path most closely, or "" when none does: an exact file first,
# then a name standing for a header and its source, then the longest folder.
function member_of(o, path, k, m, full, best, best_length) {
  best = ""
  best_length = -1
  for (k = 1; k <= members[o]; k++) {
    m = member[o, k]
    full = room[o] == "." ? m : room[o] m
    if (full == path)
      return k
    if (full !~ /\/$/ && full == stem(path) && best_length < length(full) + 1) {
      best = k
      best_length = length(full) + 1
    } else if (full ~ /\/$/ && under(path, full) && length(full) > best_length) {
      best = k
      best_length = length(full)
    }
  }
  return best
}

function is_outside(path, k) {
  for (k = 1; k <= outsides; k++)
    if (under(path, outside[k]))
      return 1
  return 0
}

function complain(line) {
  print line
  failures++
}

function room_name(o) {
  return room[o] == "." ? "the tree" : room[o]
}

# Each order whose room holds both files judges an include between two of its members; the
# number of complaints is returned.
function judge_order(file, included, o, a, b, la, lb, found) {
  for (o = 1; o <= orders; o++) {
    if (!under(file, room[o]) || !under(included, room[o]))
      continue
    a = member_of(o, file)
    b = member_of(o, included)
    if (a == "" || b == "" || a == b)
      continue
    la = layer[o, a]
    lb = layer[o, b]
    if (lb > la || (lb == la && kind[o] == "rooms"))
      found++
    if (lb > la)
      complain(file " includes " included ": in " room_name(o) ", " member[o, a] " (layer " la \
        ") includes nothing of a higher layer, and " member[o, b] " is on layer " lb)
    else if (lb == la && kind[o] == "rooms")
      complain(file " includes " included ": in " room_name(o) ", " member[o, a] " and " \
        member[o, b] " stand beside each other on layer " la " and include nothing of each other")
  }
  return found
}

# The exception of rule r that excuses file, noted as used; 0 when none does.
function excepted(r, file, k) {
  for (k = 1; k <= excepts[r]; k++)
    if (under(file, except[r, k])) {
      except_used[r, k] = 1
      return k
    }
  return 0
}

function rule_text(r) {
  return rule_from[r] " never " (rule_kind[r] == "reach" ? "reaches " : "includes ") rule_to[r]
}

# The first file under TO that file reaches through the headers it includes (each header standing
# for its source too), and the way there, or "" when it reaches none. The way leaves FROM at once:
# the files of FROM that it passes are judged on their own, so a broken rule is told once, at the
# file whose include leaves FROM.
function reach(file, from, to, queue, head, tail, seen, at, s, k, next_file, way) {
  head = 1
  tail = 0
  for (k = 1; k <= includes[file]; k++) {
    next_file = include[file, k]
    if (!(next_file in seen) && !under(next_file, from)) {
      seen[next_file] = file
      queue[++tail] = next_file
    }
  }
  while (head <= tail) {
    at = queue[head++]
    if (under(at, to)) {
      way = at
      while (seen[at] != file) {
        at = seen[at]
        way = at " -> " way
      }
      return way
    }
    s = stem(at)
    for (k = 1; k <= includes[s ".h"] + includes[s ".cpp"]; k++) {
      if (k <= includes[s ".h"])
        next_file = include[s ".h", k]
      else
        next_file = include[s ".cpp", k - includes[s ".h"]]
      if (!(next_file in seen) && !under(next_file, from)) {
        seen[next_file] = at
        queue[++tail] = next_file
      }
    }
  }
  return ""
}

# Depth first over the files taken by stem, along the includes that broke no rule (a broken one is
# told already); a stem met again on the path closes a circle.
function visit(s, k, t, i, way) {
  state[s] = 1
  path_stems[++depth] = s
  for (k = 1; k <= stem_edges[s]; k++) {
    t = stem_edge[s, k]
    if (state[t] == 1) {
      way = t
      for (i = depth; path_stems[i] != t; i--)
        way = path_stems[i] " -> " way
      complain("circle among files: " t " -> " way)
    } else if (state[t] == 0)
      visit(t)
  }
  depth--
  state[s] = 2
}

FILENAME == ARGV[1] {
  sub(/#.*/, "")
  if (NF == 0)
    next
  if ($1 == "outside") {
    for (k = 2; k <= NF; k++)
      outside[++outsides] = $k
  } else if (($1 == "rooms" || $1 == "files") && NF == 2) {
    orders++
    kind[orders] = $1
    room[orders] = $2
  } else if ($1 ~ /^-?[0-9]+$/ && NF == 2 && orders > 0) {
    k = ++members[orders]
    member[orders, k] = $2
    layer[orders, k] = $1 + 0
  } else if ($1 == "never" && ($2 == "include" || $2 == "reach") && NF >= 4 &&
             (NF == 4 || ($5 == "but" && NF >= 6))) {
    rules++
    rule_kind[rules] = $2
    rule_from[rules] = $3
    rule_to[rules] = $4
    for (k = 6; k <= NF; k++)
      except[rules, ++excepts[rules]] = $k
  } else {
    print ARGV[1] ":" FNR ": not a rule: " $0
    bad_rules++
  }
  next
}

FILENAME == ARGV[2] {
  if (is_outside($0))
    next
  checked[$0] = 1
  file_at[++files] = $0
  while ((getline line < $0) > 0)
    if (line ~ /^[ \t]*#[ \t]*include[ \t]*"/) {
      sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", line)
      sub(/".*/, "", line)
      include[$0, ++includes[$0]] = line
      edges++
    }
  close($0)
}

END {
  if (bad_rules)
    exit 2
  for (n = 1; n <= files; n++) {
    file = file_at[n]
    for (o = 1; o <= orders; o++)
      if (under(file, room[o]) && member_of(o, file) == "")
        complain(file ": not in any layer of " room_name(o))
  }
  for (n = 1; n <= files; n++) {
    file = file_at[n]
    for (k = 1; k <= includes[file]; k++) {
      included = include[file, k]
      if (!(included in checked)) {
        complain(file " includes " included ", which is no checked file of the tree")
        continue
      }
      broken = judge_order(file, included)
      for (r = 1; r <= rules; r++)
        if (rule_kind[r] == "include" && under(file, rule_from[r]) && under(included, rule_to[r]) &&
            !excepted(r, file)) {
          complain(file " includes " included ": " rule_text(r))
          broken++
        }
      if (!broken && stem(file) != stem(included) &&
          !((stem(file), stem(included)) in stem_joined)) {
        stem_joined[stem(file), stem(included)] = 1
        stem_edge[stem(file), ++stem_edges[stem(file)]] = stem(included)
      }
    }
    for (r = 1; r <= rules; r++)
      if (rule_kind[r] == "reach" && under(file, rule_from[r]) && !excepted(r, file)) {
        way = reach(file, rule_from[r], rule_to[r])
        if (way ~ / -> /)
          complain(file " reaches " rule_to[r] " through " way ": " rule_text(r))
        else if (way != "")
          complain(file " includes " way ": " rule_text(r))
      }
  }
  for (n = 1; n <= files; n++)
    if (state[stem(file_at[n])] == 0)
      visit(stem(file_at[n]))
  # An exception kept after its include has gone would let the include come back unseen.
  for (r = 1; r <= rules; r++)
    for (k = 1; k <= excepts[r]; k++)
      if (!((r, k) in except_used))
        complain("the exception " except[r, k] " of \"" rule_text(r) \
          "\" excuses no include: drop it")
  if (failures) {
    print failures " broken"
    exit 1
  }
  print "layers: " files " files, " edges " includes, " orders " orders, " rules " rules, all kept"
}
