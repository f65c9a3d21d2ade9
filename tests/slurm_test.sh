#!/usr/bin/env bash
# Starts a one-machine Slurm cluster from Debian's packages (munged,
# slurmctld, slurmd) in a temporary directory, with this machine's name and
# cores and ports of its own, submits docs/experiment.slurm scaled down to 4
# array tasks of 200 sets a step, waits for the array, merges the shards and
# checks the merge byte for byte against a single run of the settings the
# merged CSV records. The test starts and stops the daemons itself; when the
# cluster cannot start it fails with their logs. Skipped only where
# slurmctld is not installed (scripts/setup installs it).
# Usage: slurm_test.sh PLENVAR SOURCE_DIR
set -uo pipefail
plenvar=$1
source=$2
command -v slurmctld >/dev/null || { echo "SKIP: slurmctld is not installed (scripts/setup installs it)"; exit 77; }
for program in slurmd munged sbatch sinfo scontrol; do
  command -v "$program" >/dev/null || { echo "FAIL: slurmctld is installed but $program is not"; exit 1; }
done

work=$(mktemp -d)
chmod 755 "$work"
export SLURM_CONF=$work/slurm.conf
cd "$work" || exit 1

# Prints each daemon's log, for a cluster that did not do its work.
logs() {
  for log in munge/munged.log slurmctld.log slurmd.log; do
    echo "--- $log"
    cat "$work/$log" 2>/dev/null
  done
}

# Stops what this test started, each by the process id it wrote.
stop() {
  scontrol shutdown >/dev/null 2>&1
  for pidfile in slurmctld.pid slurmd.pid; do
    pid=$(cat "$work/$pidfile" 2>/dev/null) || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
  done
  [ -S "$work/munge/socket" ] && munged --stop --socket="$work/munge/socket" >/dev/null 2>&1
  rm -rf "$work"
}
trap stop EXIT

fail() {
  echo "FAIL: $1"
  logs
  exit 1
}

# Two ports that nothing listens on.
read -r controller_port node_port < <(python3 -c '
import socket
ports = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); ports.append(s); 
print(*[s.getsockname()[1] for s in ports])')

mkdir -m 700 munge && mkdir state spool
head -c 1024 /dev/urandom >munge/munge.key && chmod 400 munge/munge.key
munged --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" --pid-file="$work/munge/munged.pid" \
  --log-file="$work/munge/munged.log" --seed-file="$work/munge/munged.seed" || fail "munged did not start"

node=$(hostname -s)
user=$(id -un)
cat >slurm.conf <<CONF
ClusterName=plenvar-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=plenvar Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -i || fail "slurmctld did not start"
slurmd -N "$node" || fail "slurmd did not start"
for _ in $(seq 300); do
  [ "$(sinfo --noheader --format=%T 2>/dev/null)" = idle ] && break
  sleep 0.2
done
[ "$(sinfo --noheader --format=%T 2>/dev/null)" = idle ] || fail "the node did not become idle: $(sinfo 2>&1)"
echo "cluster up: node $node with $(nproc) CPUs, slurmctld on port $controller_port, slurmd on $node_port"

# The job script as docs/ has it, with 4 array tasks of one CPU each and
# 200 sets a step: 2,200 sets, 550 a shard.
export PLENVAR=$plenvar PLENVAR_SETS=200
timeout 600 sbatch --wait --array=0-3 --cpus-per-task=1 "$source/docs/experiment.slurm" ||
  fail "the job array did not end well: $(cat shard-*.log 2>/dev/null)"
for shard in 0 1 2 3; do
  echo "--- shard-$shard.log"
  cat "shard-$shard.log"
done
"$plenvar" experiment --merge shard-0.csv shard-1.csv shard-2.csv shard-3.csv --output merged.csv >merged.summary ||
  fail "the merge failed"
# The settings line is the options after `plenvar`: the same run, in one process.
read -r -a settings < <(head -n 1 merged.csv | cut -d ' ' -f 4-)
"$plenvar" "${settings[@]}" --output single.csv >single.summary || fail "the single run failed"
cmp merged.csv single.csv || fail "the merged CSV differs from the single run's"
cmp <(tail -n +2 merged.summary) <(tail -n +2 single.summary) || fail "the merge's summary differs from the single run's"
echo "--- the merged summary"
cat merged.summary
echo "4 Slurm array tasks merge to the single run: $(($(wc -l <merged.csv) - 2)) rows, byte for byte"
