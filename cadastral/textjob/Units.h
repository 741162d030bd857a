// Unit tables, value types, line types and categories, area text and the
// job's accuracy classes.
#pragma once

#include <cstdint>
#include <string>

#include "cadastral/store/Job.h"

namespace cadastral {

const char16_t* LinearUnitName(char16_t letter);
char16_t LinearUnitLetter(const char16_t* name);
int32_t LinearUnitCode(char16_t letter);
char16_t LinearUnitFromCode(int32_t code);
int IsBadLinearUnitCode(int32_t code);
double MetresPerUnit(char16_t letter);
double ConvertFromMetres(double value, int32_t linearUnitCode);

const char16_t* AngularUnitName(int32_t code);
int32_t AngularUnitCode(const char16_t* name);
int IsBadAngularUnitCode(int32_t code);
const char16_t* DirectionFormatName(int32_t code);
int32_t DirectionFormatCode(const char16_t* name);
int IsBadDirectionFormatCode(int32_t code);
const char16_t* AreaUnitName(int32_t code);
int32_t AreaUnitCode(const char16_t* name);
int IsBadAreaUnitCode(int32_t code);

int32_t ValueTypeFromText(const char16_t* text);
const char16_t* LineTypeName(int32_t index);
int32_t LineTypeIndex(const char16_t* name);
int IsBadLineType(int32_t index);
const char16_t* LineCategoryName(int32_t index);
int32_t LineCategoryIndex(const char16_t* name);
int IsBadLineCategory(int32_t index);

char16_t* DirectionText(double angle, int32_t directionFormat, char16_t* buffer, int decimals);
// The area (square metres) in the area unit: each unit converted from square
// metres. The linear unit code is kept for callers and not needed.
std::u16string AreaText(double squareMetres, int32_t areaUnitCode, int32_t linearUnitCode);

void InitAccuracyClass(AccuracyClass& c);
AccuracyClass* AddAccuracyClass(CadastralJob* job, const AccuracyClass& c);
void FreeAccuracyClasses(CadastralJob* job);
void SetDefaultAccuracyClasses(CadastralJob* job);
AccuracyClass* FindAccuracyClass(CadastralJob* job, int32_t number);
int32_t PlanYear(const char16_t* date);
int32_t ParcelAccuracyClass(CadastralJob* job, const ParcelRecord* parcel, const char16_t* surveyDate);
int32_t LineAccuracyClass(CadastralJob* job, const ParcelRecord* parcel, const LineRecord* line,
                          const char16_t* surveyDate);

}  // namespace cadastral
