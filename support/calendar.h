// Calendar dates as day counts from 30 December 1899 (day 0), in the Gregorian calendar from year 1 to 9999.
#pragma once

#include <cstdint>

/// Stores the date value of year-month-day; false (and nothing stored) for an invalid date.
bool EncodeCalendarDate(uint16_t year, uint16_t month, uint16_t day, double& value);
/// The local date and time as a date value.
double GetLocalDateValue();
/// Stores the calendar date of value; the time of day is dropped.
void DecodeCalendarDate(uint16_t& year, uint16_t& month, uint16_t& day, double value);
