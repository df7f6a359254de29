// Placeholder unit: every call is refused until the simulation lands.
#include "qelvix.h"

int16_t qelvix_open_unit(void) { return 0; }
int16_t qelvix_close_unit(int16_t) { return 0; }
int16_t qelvix_stop(int16_t) { return 0; }
int16_t qelvix_set_channel(int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t qelvix_set_ets(int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t qelvix_set_trigger(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t qelvix_run_streaming_ns(int16_t, uint32_t, int32_t, uint32_t, int16_t, uint32_t, uint32_t) { return 0; }
int16_t qelvix_ready(int16_t) { return 0; }
int16_t qelvix_get_streaming_last_values(int16_t, QELVIX_OVERVIEW_CALLBACK) { return 0; }
uint32_t qelvix_get_streaming_values(int16_t, double *, int16_t *, int16_t *, int16_t *, int16_t *,
                                     int16_t *, int16_t *, int16_t *, int16_t *, int16_t *,
                                     int32_t *, int16_t *, uint32_t, uint32_t) { return 0; }
uint32_t qelvix_get_streaming_values_no_aggregation(int16_t, double *, int16_t *, int16_t *,
                                                    int16_t *, int16_t *, int16_t *, int32_t *,
                                                    int16_t *, uint32_t) { return 0; }
