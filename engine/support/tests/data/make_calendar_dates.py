#!/usr/bin/env python3
"""Writes calendar_dates.txt: 10,000 dates with their day numbers and ISO
parts, taken from Python's own calendar, for the day-number tests.

Run once from this folder: python3 make_calendar_dates.py > calendar_dates.txt
The output is committed; the tests do not need Python.

Each line: day number (date.toordinal(), 1 = 0001-01-01), year, month,
day, ISO week (isocalendar), ISO weekday (1 Monday .. 7 Sunday), day of
the year. Dates are spread over years 1-9999, with a third of them within
a week of a new year, where ISO weeks change year.
"""
import datetime
import random

rng = random.Random(20240601)
first = datetime.date(1, 1, 1).toordinal()
last = datetime.date(9999, 12, 31).toordinal()
ordinals = {first, last, first + 1, last - 1,
            datetime.date(1899, 12, 30).toordinal(),
            datetime.date(2000, 2, 29).toordinal(),
            datetime.date(1900, 2, 28).toordinal(),
            datetime.date(1900, 3, 1).toordinal()}
while len(ordinals) < 3300:
    year = rng.randint(2, 9999)
    ordinals.add(datetime.date(year, 1, 1).toordinal() + rng.randint(-7, 7))
while len(ordinals) < 10000:
    ordinals.add(rng.randint(first, last))

print("# day-number year month day iso-week iso-weekday day-of-year; see make_calendar_dates.py")
for n in sorted(ordinals):
    d = datetime.date.fromordinal(n)
    week = d.isocalendar()[1]
    print(n, d.year, d.month, d.day, week, d.isoweekday(), d.timetuple().tm_yday)
