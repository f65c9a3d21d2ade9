#!/bin/bash
# A Slurm job array that runs one experiment as one shard per array task,
# each on all the cores Slurm gives it. Submit from the directory that
# should hold the CSV files:
#   sbatch docs/experiment.slurm
# and, when every task has ended, merge them into the CSV of a single run:
#   plenvar experiment --merge shard-*.csv --output experiment.csv
# The shards are as many as the array's tasks (sbatch --array=0-3 makes 4).
# The environment can scale the run down, as the test tests/slurm_test.sh
# does: PLENVAR names the program, PLENVAR_SETS the sets of a step.
#SBATCH --job-name=plenvar-experiment
#SBATCH --array=0-15
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=shard-%a.log

set -euo pipefail
"${PLENVAR:-plenvar}" experiment \
  --tasks 10 --sets "${PLENVAR_SETS:-10000}" --utilisation-from 0.5 --utilisation-to 1.0 --utilisation-step 0.05 \
  --hyperperiod 1000 --seed 2024 \
  --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" --jobs "${SLURM_CPUS_PER_TASK}" \
  --output "shard-${SLURM_ARRAY_TASK_ID}.csv"
