frappe.setup.slides_settings = [
	{
		fields: [
			{
				fieldname: "language",
				fieldtype: "Autocomplete",
				default: "English",
			},
		],
		onload: function (slide) {
			let session_language = frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || navigator.language) || "English";
			slide.get_field("language").set_input(session_language);
		},
	},
];
