// The geoid grids of --geoid, read through PROJ: any vertical grid PROJ
// reads (GTX, GeoTIFF), found as PROJ finds grids or by its path, and
// interpolated by PROJ's vgridshift (bilinear between the grid's nodes, the
// longitude wrapping round a grid that spans the globe). PROJ's library is
// loaded only by a run that opens a grid (ProjLibrary.h).
//
// Undulations are in metres, the geoid above the ellipsoid positive; a
// calibration takes them from ellipsoidal heights (calibration/Geoid.h).
#ifndef QUORVIN_CRS_GEOIDGRID_H_
#define QUORVIN_CRS_GEOIDGRID_H_

#include <string>

#include "calibration/Calibrate.h"
#include "calibration/Geoid.h"

namespace quorvin {

// Where the grid text names is: the file at text when it holds a '/' (a
// path, made absolute), else the file PROJ's search finds by that name
// (PROJ_DATA, or PROJ_LIB, then PROJ's user and installed data directories;
// never the network; PROJ also looks in the working directory), made
// absolute. False, with *error, when nothing is found or PROJ's library
// cannot be loaded.
bool FindGeoidGrid(const std::string& text, std::string* path, std::string* error);

// Opens the grid text names (FindGeoidGrid) as geoid: grid = text, the path
// found, the SHA-256 and size of its bytes, and a reader that interpolates
// it through PROJ. False, with *error (one line starting "--geoid: ",
// naming the grid), when it cannot be found or read, is not a regular file
// (a directory, a device, a FIFO), PROJ's library cannot be loaded (naming
// the package to install), or PROJ does not read it as a vertical grid.
bool OpenGeoidGrid(const std::string& text, GeoidModel* geoid, std::string* error);
// The same, *error without the flag's "--geoid: " (for a grid a calibration
// file names, which may not have come from the flag).
bool OpenGeoidGridAsGiven(const std::string& text, GeoidModel* geoid, std::string* error);

// Opens the grid design's geoid names, when it names one. A design read back
// from a calibration file holds the checksum the file saved: the grid opened
// must have that checksum, else false with *error naming both grids. False
// too when OpenGeoidGrid fails.
bool OpenDesignGeoid(CalibrationDesign* design, std::string* error);

}  // namespace quorvin

#endif  // QUORVIN_CRS_GEOIDGRID_H_
