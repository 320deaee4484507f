// The MAT-file module (engine/MatFile.h): matio's reading of the 2-D numeric
// variables, each converted to doubles in row order.
#include "engine/MatFile.h"

#include <matio.h>

#include <cstdint>
#include <memory>

namespace {

// The deleters close the file and free each variable on all return paths. fluxa_matfile_read walks
// the headers, loads the data of wanted variables only, and passes each to matArray for checking
// and conversion.
struct MatCloser {
    void operator()(mat_t* m) const { Mat_Close(m); }
};
struct VarFree {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};

// MAT-files store columns one after another, the output rows. In a 2 x 3 array the element at row
// 0, column 1 moves from index 2 to index 1. T must be the stored element type; 64-bit integers
// beyond 2^53 are rounded.
template <class T> void columnMajorInto(const void* data, std::size_t rows, std::size_t cols, double* out) {
    const T* in = static_cast<const T*>(data);
    for (std::size_t c = 0; c < cols; ++c)
        for (std::size_t r = 0; r < rows; ++r) out[r * cols + c] = static_cast<double>(in[c * rows + r]);
}

// The variable in doubles; false with the reason for one that is no real
// 2-D array of numbers.
bool matArray(const matvar_t& v, Fluxa_lib::MatVariable& out, std::string& error) {
    const std::string name = v.name ? v.name : "";
    if (v.rank != 2) {
        error = name + " is not a 2-D array";
        return false;
    }
    if (v.isComplex) {
        error = name + " holds complex numbers";
        return false;
    }
    out.name = name;
    out.rows = v.dims[0];
    out.cols = v.dims[1];
    // An empty array is a success with no values. It is tested before the data pointer, so an
    // empty variable without data is no error.
    if (out.rows * out.cols == 0) return true;
    if (!v.data) {
        error = name + " has no data";
        return false;
    }
    out.values.assign(out.rows * out.cols, 0.0);
    double* o = out.values.data();
    const std::size_t rows = out.rows, cols = out.cols;
    switch (v.class_type) {
    case MAT_C_DOUBLE:
        columnMajorInto<double>(v.data, rows, cols, o);
        break;
    case MAT_C_SINGLE:
        columnMajorInto<float>(v.data, rows, cols, o);
        break;
    case MAT_C_INT8:
        columnMajorInto<std::int8_t>(v.data, rows, cols, o);
        break;
    case MAT_C_UINT8:
        columnMajorInto<std::uint8_t>(v.data, rows, cols, o);
        break;
    case MAT_C_INT16:
        columnMajorInto<std::int16_t>(v.data, rows, cols, o);
        break;
    case MAT_C_UINT16:
        columnMajorInto<std::uint16_t>(v.data, rows, cols, o);
        break;
    case MAT_C_INT32:
        columnMajorInto<std::int32_t>(v.data, rows, cols, o);
        break;
    case MAT_C_UINT32:
        columnMajorInto<std::uint32_t>(v.data, rows, cols, o);
        break;
    case MAT_C_INT64:
        columnMajorInto<std::int64_t>(v.data, rows, cols, o);
        break;
    case MAT_C_UINT64:
        columnMajorInto<std::uint64_t>(v.data, rows, cols, o);
        break;
    // Text, cells, structures and sparse arrays end here. out is already partly filled by then, so
    // it counts only when the result is true.
    default:
        error = name + " is not an array of numbers";
        return false;
    }
    return true;
}

} // namespace

// Variables are appended to out, which is not cleared. On false, error holds the reason and those
// read earlier remain in out.
extern "C" __attribute__((visibility("default"))) bool
fluxa_matfile_read(const std::string& path, const std::function<bool(const std::string&)>& wanted,
                   std::vector<Fluxa_lib::MatVariable>& out, std::string& error) {
    std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat) {
        error = "not a MAT-file";
        return false;
    }
    // Reads headers without data; a null result ends the loop and counts as the normal end.
    while (std::unique_ptr<matvar_t, VarFree> info{Mat_VarReadNextInfo(mat.get())}) {
        const std::string name = info->name ? info->name : "";
        // Unwanted variables are skipped before their data is loaded, so their type does not
        // matter.
        if (!wanted(name)) continue;
        std::unique_ptr<matvar_t, VarFree> v(Mat_VarRead(mat.get(), info->name));
        if (!v) {
            error = name + " cannot be read";
            return false;
        }
        Fluxa_lib::MatVariable var;
        // One wanted variable that cannot be converted ends the whole read.
        if (!matArray(*v, var, error)) return false;
        out.push_back(std::move(var));
    }
    return true;
}
