#!/usr/bin/env python3
"""Writes a schedule document of periodic tasks under rate-monotonic priority,
simulated tick by tick in the shape plenvar's JSON writer gives, for the
browser test's fixtures and for measuring how large a page gets and how fast
it opens.

Usage: make_schedule.py NAME HORIZON PERIOD:COMPUTATION... > NAME.json
"""
import json
import sys

COLORS = ["#0050c8", "#00a000", "#c83200", "#8c00b4", "#008c8c", "#b48c00", "#505050",
          "#c80078", "#3c78ff", "#64b400", "#ff7800", "#0096c8"]


def simulate(name, horizon, pairs):
    ticks = horizon * 10 + 1
    tasks = []
    for index, (period, computation) in enumerate(sorted(pairs, key=lambda p: p[0])):
        tasks.append({"name": "T%d" % (index + 1), "kind": "periodic", "priority": index + 1,
                      "period": period, "computation": computation, "responseTimeBound": None,
                      "schedulable": True, "color": COLORS[index % len(COLORS)],
                      "jobs": [], "runs": [], "requests": [], "left": 0})
    for tick in range(ticks):
        for task in tasks:
            if tick % (task["period"] * 10) == 0:
                if task["jobs"] and task["left"] > 0:
                    job = task["jobs"][-1]
                    job.update(outcome="missed", deadlineTick=tick, deadline=tick / 10)
                task["jobs"].append({"releaseTick": tick, "release": tick / 10, "finishTick": None,
                                     "finish": None, "responseTime": None, "outcome": "open",
                                     "deadlineTick": None, "deadline": None})
                task["left"] = round(task["computation"] * 10)
        if tick == ticks - 1:
            break
        running = next((task for task in tasks if task["left"] > 0), None)
        if running is None:
            continue
        runs = running["runs"]
        if runs and runs[-1]["endTick"] == tick:
            runs[-1].update(endTick=tick + 1, end=(tick + 1) / 10)
        else:
            runs.append({"startTick": tick, "endTick": tick + 1, "start": tick / 10,
                         "end": (tick + 1) / 10, "request": None})
        running["left"] -= 1
        if running["left"] == 0:
            job = running["jobs"][-1]
            job.update(finishTick=tick + 1, finish=(tick + 1) / 10, outcome="met",
                       responseTime=round((tick + 1) / 10 - job["release"], 7))
    utilisation = sum(c / p for p, c in pairs)
    bound = len(pairs) * (2 ** (1 / len(pairs)) - 1)
    for task in tasks:
        del task["left"]
        jobs = task["jobs"]
        met = [job for job in jobs if job["outcome"] == "met"]
        task["summary"] = {"jobs": len(jobs), "met": len(met),
                           "missed": sum(job["outcome"] == "missed" for job in jobs),
                           "open": sum(job["outcome"] == "open" for job in jobs),
                           "worstResponseTime": max((job["responseTime"] for job in met), default=None)}
        task["schedulable"] = task["summary"]["missed"] == 0
    return {"format": "plenvar-schedule", "version": 1, "taskSet": name, "horizon": horizon,
            "ticks": ticks, "clock": "exact",
            "tests": {"utilisation": utilisation, "bound": bound,
                      "utilisationAccepted": utilisation < bound,
                      "responseTimeAccepted": all(task["schedulable"] for task in tasks)},
            "tasks": tasks}


def main():
    name, horizon = sys.argv[1], int(sys.argv[2])
    pairs = [(int(p), float(c)) for p, c in (pair.split(":") for pair in sys.argv[3:])]
    json.dump(simulate(name, horizon, pairs), sys.stdout, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
