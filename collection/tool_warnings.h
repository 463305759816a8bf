#pragma once
// The sectors that the SAP tool's warnings on its standard error name (pure), every one of
// them, for the report a script reads.

#include <string_view>
#include <vector>

struct sector_place {
  int track = 0;
  int sector = 0;
};

/// The sectors of the "Warning: track T sector S: bad CRC." lines, in the order told.
std::vector<sector_place> bad_crc_sectors(std::string_view errors);
