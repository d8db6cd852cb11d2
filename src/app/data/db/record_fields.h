#pragma once

// The field declarations expanded from a column list (see record_columns.h):
// the row record holds each column's value, starting at its initial value;
// the companion holds each column as present or absent.
#define TESSARO_RECORD_FIELD(field, column, Type, kind, initial) Type field = initial;
#define TESSARO_COMPANION_FIELD(field, column, Type, kind, initial) Value<Type> field;
