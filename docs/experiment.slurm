#!/bin/bash
# A Slurm job array that runs one experiment as 16 shards, one per array
# task, each on all the cores Slurm gives it. Submit from the directory that
# should hold the CSV files:
#   sbatch docs/experiment.slurm
# and, when every task has ended, merge them into the CSV of a single run:
#   plenvar experiment --merge shard-*.csv --output experiment.csv
# The options must be the same in every shard; only --shard differs.
#SBATCH --job-name=plenvar-experiment
#SBATCH --array=0-15
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=shard-%a.log

set -euo pipefail
shards=16
plenvar experiment \
  --tasks 10 --sets 10000 --utilisation-from 0.5 --utilisation-to 1.0 --utilisation-step 0.05 \
  --hyperperiod 1000 --seed 2024 \
  --shard "${SLURM_ARRAY_TASK_ID}/${shards}" --jobs "${SLURM_CPUS_PER_TASK}" \
  --output "shard-${SLURM_ARRAY_TASK_ID}.csv"
