// text rasteriser lands here
