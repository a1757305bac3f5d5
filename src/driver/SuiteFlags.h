// The flags each program of the suite defines besides the calibration's
// (CalibrationFlags.h) and the design flags (DesignFlags.h): one table per
// program, from which the program defines its flags in its own main file and
// from which the other programs know them (a flag file shared by the suite
// may hold any of them). X(kind, name, default, help), kind as in gflags'
// DEFINE_string, DEFINE_double and DEFINE_int32; gflags reads a dash in a
// flag's name as an underscore. The help texts are English, translated where
// the listing shows them (HelpListing.h).
#ifndef QUORVIN_DRIVER_SUITEFLAGS_H_
#define QUORVIN_DRIVER_SUITEFLAGS_H_

#include "text/Translate.h"  // N_, which marks the help texts for translation

// The table holds no code of its own: whoever expands it passes a macro as X, and each entry
// becomes one call of that macro, so a flag added here reaches every expansion at once. Each line
// but the last must end in a backslash, and a line comment between entries would swallow all the
// entries after it, since lines are joined before comments are removed. The help pieces are joined
// without a separator, hence the blank at the end of each piece. crs stands in the apply table as
// well, so a program that defined its flags from both tables would define FLAGS_crs twice.
#define QUORVIN_REPORT_FLAGS(X)                                                               \
  X(string, report, "report.html", N_("path of the HTML report"))                             \
  X(string, crs, "",                                                                          \
    N_("EPSG:NNNN of a Gauss-Kruger grid (CGCS2000, Xian 1980, Beijing 1954), as shorthand "  \
       "for the projection flags"))                                                           \
  X(string, save, "",                                                                         \
    N_("write the calibration as a calibration file (JSON) for quorvin-apply --calibration")) \
  X(bool, workbench, false,                                                                   \
    N_("write the report as the workbench: the page where the design is changed point by "    \
       "point in a browser, opened on these flags' choices"))                                 \
  X(string, language, "",                                                                     \
    N_("language of the report page: zh (Chinese) or en (English); empty: the language of "   \
       "the messages, as the locale chooses it"))

#define QUORVIN_APPLY_FLAGS(X)                                                               \
  X(string, calibration, "",                                                                 \
    N_("calibration file of quorvin-report --save, or result document of Quorvin, holding "  \
       "the calibration (or give the calibration's own flags, e.g. --flagfile=site.flags)")) \
  X(string, to, "local",                                                                     \
    N_("local: geodetic points to the site grid; geodetic: site grid points to longitude, "  \
       "latitude and ellipsoidal height"))                                                   \
  X(string, input, "", N_("point file to convert; empty or - reads standard input"))         \
  X(string, output, "",                                                                      \
    N_("file for the converted points, replaced only when the run succeeds; empty or - "     \
       "writes standard output. In a flag file that holds the calibration's flags it names " \
       "Quorvin's result document and is ignored here"))                                     \
  X(string, columns, "name,E,N,H",                                                           \
    N_("the input's leading columns: name, E (or lon), N (or lat), H (or h), - for any "     \
       "other; later columns are copied"))                                                   \
  X(string, decimals, "4",                                                                   \
    N_("decimals of metres (degrees get 5 more), 0 to 12, or full for shortest round-trip "  \
       "numbers"))                                                                           \
  X(bool, precision, false,                                                                  \
    N_("add sigma_east, sigma_north and sigma_height after each point's coordinates: the "   \
       "standard deviations the calibration predicts for it, in the local unit"))            \
  X(string, outside, "warn",                                                                 \
    N_("points outside the control points' area by more than --margin: warn (one line on "   \
       "standard error) or refuse (status 1, nothing written)"))                             \
  X(double, margin, 10,                                                                      \
    N_("how far outside the control points' area a point may lie, in percent of the area's " \
       "size"))                                                                              \
  X(int32, threads, 0, N_("threads converting blocks of lines; 0 uses one per core"))        \
  X(string, encoding, "utf-8",                                                               \
    N_("what the converted points and --export=csv are written in: utf-8, utf-8-bom (UTF-8 " \
       "with a byte-order mark, as Excel wants it) or gb18030 (GBK's superset, for Chinese " \
       "Windows and field controllers)"))                                                    \
  X(string, crs, "",                                                                         \
    N_("EPSG:NNNN of a Gauss-Kruger grid (CGCS2000, Xian 1980, Beijing 1954), as shorthand " \
       "for the projection flags; with --calibration, the document's projection must be "    \
       "this grid"))                                                                         \
  X(string, export, "",                                                                      \
    N_("write the calibration instead of converting points: proj (a PROJ pipeline), wkt (a " \
       "WKT2 CRS of the site grid), geojson (the control points with their residuals), csv " \
       "(the residual table)"))                                                              \
  X(string, name, "",                                                                        \
    N_("the site grid's name in --export=wkt and geojson; empty: the calibration file's "    \
       "name without its extension"))                                                        \
  X(string, flags_for, "",                                                                   \
    N_("print the projection flag lines of EPSG:NNNN for a Quorvin flag file, and nothing "  \
       "else"))

// Passed as X to a table, this turns each entry into a gflags definition: X(int32, threads, 0,
// help) becomes DEFINE_int32(threads, 0, help); and creates the variable FLAGS_threads. The
// semicolon belongs here because the tables put nothing between their entries. kind is pasted onto
// DEFINE_, so it must be exactly the ending of a gflags macro, and bool works like the other
// kinds. This header does not include gflags, so the main file must do so before it expands a
// table. The expansion belongs at global scope in one source file of a program, as a second would
// define the same variables again.
#define QUORVIN_DEFINE_SUITE_FLAG(kind, name, value, help) DEFINE_##kind(name, value, help);

#endif  // QUORVIN_DRIVER_SUITEFLAGS_H_
