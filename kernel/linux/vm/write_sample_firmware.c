// SPDX-License-Identifier: GPL-2.0-only
/* Writes the board's sample firmware image to the file named on the command line, for the test
 * VM's file system.
 */
#include <stdio.h>

#include "firmware/sample_firmware.h"

int main(int argc, char **argv)
{
	FILE *out;
	uint32_t i;

	if (argc != 2) {
		fprintf(stderr, "usage: write_sample_firmware FILE\n");
		return 2;
	}
	out = fopen(argv[1], "wb");
	if (out == NULL) {
		perror(argv[1]);
		return 1;
	}
	for (i = 0; i < PMD_SAMPLE_FIRMWARE_LEN; i++)
		fputc(pmd_sample_firmware_byte(i), out);
	return fclose(out) == 0 ? 0 : 1;
}
