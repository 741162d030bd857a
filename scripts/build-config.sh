# Sourced by scripts/test, scripts/demo and scripts/fuzz: one build folder and
# configuration per build type, and the timing of each script's phases.
#
#   quillon_configure <normal|sanitize|thread|release>
#       sets build (the folder) and jobs, and configures the folder
#   quillon_phase <name> <command>...
#       runs the command; with QUILLON_STAGE_TIMES set, appends
#       "<name> <wall s> <processor s>" to that file
#
# QUILLON_DEBUG_INFO=OFF (CI sets it) builds without debug information;
# otherwise the folder keeps its setting (default: -g). QUILLON_JOBS is the
# build's and the tests' parallelism (default: every processor).

jobs=${QUILLON_JOBS:-$(nproc 2>/dev/null || echo 4)}

quillon_configure() {
  local args=()
  case $1 in
    normal) build="$root/build"; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) build="$root/build-sanitize"; args=(-DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF) ;;
    thread) build="$root/build-thread"; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON -DQUILLON_BENCH=OFF) ;;
    release) build="$root/build-release"; args=(-DCMAKE_BUILD_TYPE=Release -DQUILLON_BENCH=OFF) ;;
    *) echo "build-config: unknown build type $1" >&2; return 1 ;;
  esac
  args+=(-DQUILLON_WERROR=ON)
  [[ -z ${QUILLON_DEBUG_INFO-} ]] || args+=("-DQUILLON_DEBUG_INFO=$QUILLON_DEBUG_INFO")
  cmake -S "$root" -B "$build" -G Ninja "${args[@]}"
}

# Processor seconds of the finished children of this shell.
quillon_cpu() {
  local stat f
  stat=$(</proc/$$/stat)
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  # After the command name: cutime and cstime are fields 14 and 15.
  echo $(((f[13] + f[14]) / $(getconf CLK_TCK)))
}

# Its variables are named apart: the command may be a function of the
# caller that sets variables of its own without declaring them.
quillon_phase() {
  local _phase_name=$1 _phase_start=$SECONDS _phase_cpu _phase_status=0
  shift
  _phase_cpu=$(quillon_cpu)
  "$@" || _phase_status=$?
  [[ -z ${QUILLON_STAGE_TIMES-} ]] ||
    echo "$_phase_name $((SECONDS - _phase_start)) $(($(quillon_cpu) - _phase_cpu))" >>"$QUILLON_STAGE_TIMES"
  return $_phase_status
}
