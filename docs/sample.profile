# A terminal's scan settings as a profile (docs/profiles.md): one parameter a
# line, name = value, with the names `scanctl ssi params` lists.

# how codes come
decode_data_packet_format = packeted
trigger_mode = host               # the app starts every read
decode_session_timeout = 2.5s     # tenths of a second, written in seconds
same_symbol_timeout = 0.5s

# symbologies: on and off, or 1 and 0
code_128 = on
gs1_128 = on
ean_13 = on
ean_8 = on
upc_a = on
code_39 = off
qr_code = on
data_matrix = 1
pdf417 = 0

# numbers, decimal or 0x hex
prefix_value = 0x02
interleaved_2_of_5_length_1 = 14

# a value the table does not give, sent as it is: the library's own defaults
# set the beeper volume to 8
beeper_volume = raw 8
