/* Public interface of the nxpdfconv engine. */
#ifndef NXPDF_H
#define NXPDF_H
#endif
