#pragma once
// A numeric array in the form the side file gives it, for tests that write
// it where a list file holds a plain value (a form the writer never makes).

#include "core/Value.h"

#include <QByteArray>

inline QByteArray inlineArray(const NdArray& a) {
    QByteArray shape;
    for (auto d : a.shape()) shape += (shape.isEmpty() ? "" : ", ") + QByteArray::number(qlonglong(d));
    const QByteArray data = QByteArray(reinterpret_cast<const char*>(a.bytes()), qsizetype(a.byteSize())).toBase64();
    return "{\"__ndarray__\": {\"dtype\": \"" + NdArray::dtypeName(a.dtype()).toLatin1() + "\", \"shape\": [" + shape +
           "], \"data\": \"" + data + "\"}}";
}
